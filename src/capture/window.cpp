/*
 * Turns a window list into a capture in three steps: choose an entry, take its rectangle, hand
 * that to `capture_screen_rect`. A failed listing or an empty choice returns early, so the capture
 * source is not touched.
 */
#include "capture/window.h"

#include <algorithm>

namespace capture::window {

std::optional<platform::WindowListEntry> choose_active_window(std::span<const platform::WindowListEntry> windows) {
    const auto chosen = std::ranges::find_if(windows, [](const platform::WindowListEntry& window) {
        return !window.title.empty() && !window.title.contains("Quorvix") && !window.minimized;
    });
    if (chosen == windows.end()) return std::nullopt;
    // The entry is copied, so the result does not depend on the list behind the span.
    return *chosen;
}

platform::ScreenRect window_rect(const platform::WindowListEntry& window) {
    return {.x = window.x, .y = window.y, .width = window.width, .height = window.height};
}

std::expected<std::vector<std::uint8_t>, std::string> capture_active_window(platform::WindowList& windows,
                                                                            const CaptureSource& source) {
    const auto listed = windows.list_windows();
    if (!listed) return std::unexpected("Failed to list windows: " + listed.error());
    const auto chosen = choose_active_window(*listed);
    if (!chosen) return std::unexpected(std::string("No active window found"));
    return capture_screen_rect(source, window_rect(*chosen));
}

}  // namespace capture::window
