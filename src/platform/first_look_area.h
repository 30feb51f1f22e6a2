#pragma once

// Where a page's look lies in a picture of its window: the part worth keeping, and one point at which
// the view's own frame, once on the screen, is sure to cover what the picture shows.

#include <cstdint>
#include <optional>
#include <span>

namespace platform {

struct LookArea {
    // The smallest rectangle holding every pixel that is not fully transparent, in pixels.
    int x = 0, y = 0, width = 0, height = 0;
    // The most opaque pixel (the first of them, row by row): the page draws something there.
    int probe_x = 0, probe_y = 0;
};

// `pixels` are 32-bit ARGB words (alpha in the top byte, as the toolkit's image surfaces keep them),
// `stride` of them to a row. Nothing when every pixel is fully transparent.
[[nodiscard]] std::optional<LookArea> find_look_area(std::span<const std::uint32_t> pixels, int width, int height,
                                                     int stride);

}  // namespace platform
