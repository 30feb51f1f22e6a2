#include "platform/window_bounds.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Rounds a finite value into the int range; the clamps below bring it within the area.
int rounded(double value) {
    constexpr double most = 1 << 30;
    return static_cast<int>(std::lround(std::clamp(value, -most, most)));
}

int length_within(double length, int area_length) {
    return std::clamp(rounded(length), 1, std::max(1, area_length));
}

int start_within(double start, int length, int area_start, int area_length) {
    const int last_start = std::max(area_start, area_start + area_length - length);
    return std::clamp(rounded(start), area_start, last_start);
}

}  // namespace

std::expected<WindowSize, std::string> window_size_within(double width, double height, const ScreenArea& area) {
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
        return std::unexpected(std::string("a window size must be a finite positive number"));
    return WindowSize{length_within(width, area.width), length_within(height, area.height)};
}

std::expected<WindowPlace, std::string> window_place_within(double x, double y, WindowSize size,
                                                            const ScreenArea& area) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::unexpected(std::string("a window position must be a finite number"));
    return WindowPlace{start_within(x, size.width, area.x, area.width),
                       start_within(y, size.height, area.y, area.height)};
}

}  // namespace platform
