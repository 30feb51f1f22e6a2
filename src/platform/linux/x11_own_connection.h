#pragma once

#include <functional>
#include <memory>

using Display = struct _XDisplay;

namespace platform::linux_desktop {

// An X connection of this process's own, opened at the first call and closed with the last copy of
// the function; for grabs made without the toolkit (the command line's `--output`). Nothing when no
// X display can be opened.
[[nodiscard]] std::function<Display*()> own_x11_connection();

}  // namespace platform::linux_desktop
