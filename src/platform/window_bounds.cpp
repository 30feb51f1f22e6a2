/*
 * Turns the sizes and positions a page asks for, given as doubles, into int lengths and places
 * that fit the monitors. Both public checks refuse NaN and infinity first, because the rounding
 * and clamping below need finite values. A place is clamped into the rectangle around all
 * monitors, and if a corner of the window then lies on no screen it is clamped again, onto one
 * monitor picked by cover and then by distance. Corner, cover and distance sums are made in long
 * long so that large coordinates do not overflow.
 */
#include "platform/window_bounds.h"

#include <algorithm>
#include <cmath>

namespace platform {

namespace {

// Rounds a finite value into the int range; the clamps below bring it within the area.
int rounded(double value) {
    // 2^30 fits both int and long, so 1e300 becomes 1073741824 here instead of an undefined
    // conversion.
    constexpr double most = 1 << 30;
    return static_cast<int>(std::lround(std::clamp(value, -most, most)));
}

// The upper bound is at least 1, which keeps std::clamp's bounds in order even for an area of no
// length.
int length_within(double length, int area_length) {
    return std::clamp(rounded(length), 1, std::max(1, area_length));
}

// A window longer than the area has no fitting start, so last_start falls back to area_start and
// the window runs over the far end. Otherwise a start of 2500 with length 800 in 0 to 3200 gives
// 2400.
int start_within(double start, int length, int area_start, int area_length) {
    const int last_start = std::max(area_start, area_start + area_length - length);
    return std::clamp(rounded(start), area_start, last_start);
}

// How many points of [start, start + length) lie in [area_start, area_start + area_length).
long long overlap(int start, int length, int area_start, int area_length) {
    const long long from = std::max<long long>(start, area_start);
    const long long to =
        std::min<long long>(static_cast<long long>(start) + length, static_cast<long long>(area_start) + area_length);
    // Spans that do not meet give a negative difference, which counts as no cover.
    return std::max<long long>(0, to - from);
}

// The far edges are exclusive, so a point on the edge two neighbours share belongs to the one that
// starts there.
bool on_a_monitor(long long x, long long y, std::span<const ScreenArea> monitors) {
    return std::any_of(monitors.begin(), monitors.end(), [&](const ScreenArea& m) {
        return x >= m.x && x < static_cast<long long>(m.x) + m.width && y >= m.y &&
               y < static_cast<long long>(m.y) + m.height;
    });
}

// Whether each corner of the window lies on some monitor: true across monitors side by side, false
// where monitors of different sizes leave no screen.
bool corners_on_monitors(WindowPlace place, WindowSize size, std::span<const ScreenArea> monitors) {
    // The last point the window covers, not the one after it: 1920 points from 0 end at 1919,
    // still on a monitor 1920 wide.
    const long long right = static_cast<long long>(place.x) + size.width - 1;
    const long long bottom = static_cast<long long>(place.y) + size.height - 1;
    return on_a_monitor(place.x, place.y, monitors) && on_a_monitor(right, place.y, monitors) &&
           on_a_monitor(place.x, bottom, monitors) && on_a_monitor(right, bottom, monitors);
}

// From the window's centre to the nearest point of the monitor, squared.
long long distance_squared(WindowPlace place, WindowSize size, const ScreenArea& m) {
    const long long cx = static_cast<long long>(place.x) + size.width / 2;
    const long long cy = static_cast<long long>(place.y) + size.height / 2;
    // Zero while the centre is level with the monitor, otherwise the gap on the side it lies on.
    // Squares order the monitors as distances would, without a root.
    const long long dx = std::max<long long>({m.x - cx, 0, cx - (static_cast<long long>(m.x) + m.width)});
    const long long dy = std::max<long long>({m.y - cy, 0, cy - (static_cast<long long>(m.y) + m.height)});
    return dx * dx + dy * dy;
}

}  // namespace

std::expected<WindowSize, std::string> window_size_within(double width, double height, const ScreenArea& area) {
    // NaN < 1 is false, so only isfinite stops NaN. The limit applies before rounding: 0.5 is
    // refused although it would round to 1.
    if (!std::isfinite(width) || !std::isfinite(height) || width < 1 || height < 1)
        return std::unexpected(std::string("a window size must be a finite positive number"));
    return WindowSize{length_within(width, area.width), length_within(height, area.height)};
}

ScreenArea bounding_area(std::span<const ScreenArea> monitors) {
    if (monitors.empty()) return ScreenArea{};
    // Starting from a real monitor rather than from zeros keeps the origin out of the result when
    // no monitor reaches it.
    int left = monitors.front().x, top = monitors.front().y;
    int right = left + monitors.front().width, bottom = top + monitors.front().height;
    for (const ScreenArea& m : monitors) {
        left = std::min(left, m.x);
        top = std::min(top, m.y);
        right = std::max(right, m.x + m.width);
        bottom = std::max(bottom, m.y + m.height);
    }
    return ScreenArea{left, top, right - left, bottom - top};
}

std::expected<WindowPlace, std::string> window_place_within(double x, double y, WindowSize size,
                                                            std::span<const ScreenArea> monitors) {
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::unexpected(std::string("a window position must be a finite number"));
    // Without monitors this is empty and no corner is on a screen, so a window of positive size
    // ends at (0, 0).
    const ScreenArea all = bounding_area(monitors);
    const WindowPlace within_all{start_within(x, size.width, all.x, all.width),
                                 start_within(y, size.height, all.y, all.height)};
    if (corners_on_monitors(within_all, size, monitors)) return within_all;
    // A corner where no monitor is: onto the monitor the window covers most, or the nearest.
    const ScreenArea* home = nullptr;
    // Below any real cover, so the first monitor large enough is taken even when the window covers
    // none of it.
    long long best_cover = -1;
    long long best_distance = 0;
    for (const ScreenArea& m : monitors) {
        // If every monitor is skipped here, home stays null and the place within the whole
        // rectangle stands.
        if (m.width < size.width || m.height < size.height) continue;
        const long long cover =
            overlap(within_all.x, size.width, m.x, m.width) * overlap(within_all.y, size.height, m.y, m.height);
        const long long distance = distance_squared(within_all, size, m);
        // Distance decides only between equal covers, and a full tie keeps the earlier monitor. A
        // 100 x 30 window at (2000, 1040) covers neither 1920 x 1080 at the origin nor 1280 x 1024
        // beside it; squared distances of 16900 and 961 choose the second.
        if (cover > best_cover || (cover == best_cover && distance < best_distance)) {
            home = &m;
            best_cover = cover;
            best_distance = distance;
        }
    }
    if (!home) return within_all;
    return WindowPlace{start_within(x, size.width, home->x, home->width),
                       start_within(y, size.height, home->y, home->height)};
}

}  // namespace platform
