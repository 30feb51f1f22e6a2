#pragma once

#include <span>

namespace screencapture {

// A rectangle of the root window, in its pixels.
struct Area {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;

    friend bool operator==(const Area&, const Area&) = default;
};

enum class Outputs { none, some };

// One RandR monitor as the server lists it. A monitor defined without outputs shows nothing by itself;
// GTK leaves such monitors out of its list, so the overlay never covers one.
struct Monitor {
    Area area;
    bool primary = false;
    Outputs outputs = Outputs::some;
};

// The part of the root window a capture takes: the monitor GTK reports as primary (the one flagged
// primary, else the first), so that the grab and the region overlay share their coordinates. Only the part
// inside the root can be read; when no monitor is listed, or none overlaps the root, the whole root.
[[nodiscard]] Area primary_monitor_area(std::span<const Monitor> monitors, const Area& root);

}  // namespace screencapture
