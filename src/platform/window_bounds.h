#pragma once

// Sizes and places that pages ask for their windows, checked and kept within the monitors. A page is
// ours, but a fault in one (or a value computed from a broken measurement) must not make a window
// of 100000 x 100000 points, which would take the web process gigabytes of memory to paint.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// The rectangle that holds every monitor, in logical points.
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

// A place asked for: finite numbers ("a window position must be a finite number" otherwise),
// rounded, and moved as little as needed for a window of `size` to lie within the area.
[[nodiscard]] std::expected<WindowPlace, std::string> window_place_within(double x, double y, WindowSize size,
                                                                          const ScreenArea& area);

}  // namespace platform
