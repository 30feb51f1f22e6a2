#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "capture/screencapture.h"
#include "platform/window_list.h"

// The capture of the frontmost window that is not one of ours.
namespace capture::window {

// The first window of the list (front to back) that has a title, whose title does not contain
// "Quorvix" (this program's windows all do) and that is not minimized.
[[nodiscard]] std::optional<platform::WindowListEntry> choose_active_window(
    std::span<const platform::WindowListEntry> windows);

// The region captured for a window: its rectangle with a negative x or y taken as 0 and the size
// unchanged (the crop clamps it at the screen's edges).
[[nodiscard]] Region window_region(const platform::WindowListEntry& window);

// Errors: "Failed to list windows: …", "No active window found", and those of a region capture.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> capture_active_window(
    platform::WindowList& windows, const screencapture::Environment& environment);

}  // namespace capture::window
