#pragma once

#include <gtk/gtk.h>

#include <chrono>
#include <functional>

namespace platform::linux_desktop {

// Hides `window` and calls `done` on the main thread once it is really off the screen: the window
// manager's frame around it (or the window itself) has been unmapped and, when a compositor draws the
// screen, the compositor has painted the screen where the window was since then; without one, the
// windows beneath have repainted all of the place it left. A capture taken after that shows what lay
// beneath. `done` comes after `limit` at the latest, whatever happened, since a
// compositor may paint elsewhere than on the root window (its overlay window), where it cannot be seen.
void hide_until_off_screen(GtkWindow* window, std::chrono::milliseconds limit, std::function<void()> done);

}  // namespace platform::linux_desktop
