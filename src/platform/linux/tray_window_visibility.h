#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace platform::linux_desktop {

// Whether the window showing the page of a fixed label ("toolbar" shows toolbar.html) is visible,
// for the tray's "Show/Hide Toolbar". The shell offers no such question to the core, so the
// window is found among the toplevel windows by its page. An error when no such window is found.
// Main thread only.
[[nodiscard]] std::expected<bool, std::string> page_window_visible(std::string_view label);

}  // namespace platform::linux_desktop
