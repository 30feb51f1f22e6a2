/*
 * Finds the bounding rectangle of the visible pixels and the most opaque pixel in one pass, row by
 * row, without reading the padding beyond the width.
 */
#include "platform/first_look_area.h"

#include <algorithm>

namespace platform {

std::optional<LookArea> find_look_area(std::span<const std::uint32_t> pixels, int width, int height, int stride) {
    // The edges start inside out, so the first visible pixel sets all four; right stays -1 if
    // there is none.
    int left = width, top = height, right = -1, bottom = -1;
    std::uint32_t most_opaque = 0;
    LookArea area;
    for (int y = 0; y < height; ++y) {
        const auto row = pixels.subspan(static_cast<std::size_t>(y) * static_cast<std::size_t>(stride),
                                        static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t alpha = row[static_cast<std::size_t>(x)] >> 24;
            if (alpha == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = y;
            // Strictly greater, so the earliest of equally opaque pixels stays the probe.
            if (alpha > most_opaque) {
                most_opaque = alpha;
                area.probe_x = x;
                area.probe_y = y;
            }
        }
    }
    if (right < 0) return std::nullopt;
    area.x = left;
    area.y = top;
    // Both edges are inclusive: columns 2 to 7 make a width of 6.
    area.width = right - left + 1;
    area.height = bottom - top + 1;
    return area;
}

}  // namespace platform
