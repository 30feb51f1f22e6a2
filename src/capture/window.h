#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/capture_source.h"
#include "platform/window_list.h"

// The capture of the frontmost window that is not one of ours.
namespace capture::window {

// The first window of the list (front to back) that has a title, whose title does not contain
// "Quorvix" (this program's windows all do) and that is not minimized.
[[nodiscard]] std::optional<platform::WindowListEntry> choose_active_window(
    std::span<const platform::WindowListEntry> windows);

// The window's rectangle in pixels of the whole screen, as the window list gives it.
[[nodiscard]] platform::ScreenRect window_rect(const platform::WindowListEntry& window);

// The chosen window where it is on the screen, on whichever monitor, clipped to the screen.
// Errors: "Failed to list windows: …", "No active window found", and those of `capture_screen_rect`.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> capture_active_window(platform::WindowList& windows,
                                                                                          const CaptureSource& source);

}  // namespace capture::window
