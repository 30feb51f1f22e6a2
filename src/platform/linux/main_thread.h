#pragma once

#include <functional>

namespace platform::linux_desktop {

// Runs `work` on the GTK main thread at its next turn; callable from any thread.
void post_to_main_thread(std::function<void()> work);

}  // namespace platform::linux_desktop
