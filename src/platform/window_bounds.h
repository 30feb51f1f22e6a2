#pragma once

// Sizes and places that pages ask for their windows, checked and kept within the monitors. A page is
// ours, but a fault in one (or a value computed from a broken measurement) must not make a window
// of 100000 x 100000 points, which would take the web process gigabytes of memory to paint.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace platform {

// A rectangle of the screen in logical points: one monitor, or the one that holds them all.
struct ScreenArea {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

struct WindowSize {
    int width = 0;
    int height = 0;
};

struct WindowPlace {
    int x = 0;
    int y = 0;
};

// A size asked for: each length a finite number of at least one point ("a window size must be a
// finite positive number" otherwise), rounded, and at most the area's.
[[nodiscard]] std::expected<WindowSize, std::string> window_size_within(double width, double height,
                                                                        const ScreenArea& area);

// The rectangle that holds every monitor; an empty one without monitors.
[[nodiscard]] ScreenArea bounding_area(std::span<const ScreenArea> monitors);

// A place asked for: finite numbers ("a window position must be a finite number" otherwise),
// rounded, and moved as little as needed for a window of `size` to lie within the monitors: within
// the rectangle that holds them, and, where monitors of different sizes leave a corner of the window
// on no screen, onto the monitor it covers most (or the nearest). A window too large for any one
// monitor (one that spans them all) is only kept within the rectangle that holds them.
[[nodiscard]] std::expected<WindowPlace, std::string> window_place_within(double x, double y, WindowSize size,
                                                                          std::span<const ScreenArea> monitors);

}  // namespace platform
