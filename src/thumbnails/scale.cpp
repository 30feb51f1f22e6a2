/*
 * Works out a thumbnail's dimensions and reduces an RGBA image to them by averaging blocks of
 * source pixels in whole-number arithmetic. The target grid divides the source into column and row
 * ranges; the pixels of each range are summed per channel and divided by their count. Products are
 * widened to 64 bits before they are divided.
 */
#include "thumbnails/scale.h"

#include <algorithm>
#include <vector>

namespace thumbnails {

ScaledSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t edge) {
    if (width == 0 || height == 0) return {};
    if (width <= edge && height <= edge) return {width, height};
    if (width >= height) {
        // Adding half the divisor rounds to the nearest pixel: 1000 x 350 in an edge of 256 gives
        // 89.6, so 90. A very flat image such as 5000 x 4 would round to 0, hence the minimum of 1
        // below.
        const auto scaled = static_cast<std::uint32_t>((std::uint64_t{height} * edge + width / 2) / width);
        return {edge, std::max<std::uint32_t>(scaled, 1)};
    }
    const auto scaled = static_cast<std::uint32_t>((std::uint64_t{width} * edge + height / 2) / height);
    return {std::max<std::uint32_t>(scaled, 1), edge};
}

// The source must hold width * height * 4 bytes, which is not checked here. A zero dimension on
// either side gives an image without pixels.
image::RgbaImage shrink(const image::RgbaImage& source, ScaledSize size) {
    image::RgbaImage out{.width = size.width, .height = size.height, .pixels = {}};
    if (size.width == 0 || size.height == 0 || source.width == 0 || source.height == 0) return out;
    out.pixels.resize(std::size_t{size.width} * size.height * 4);

    // Each target column covers the source columns [first, last); the same for rows.
    std::vector<std::uint32_t> column_start(size.width + 1);
    // One entry more than there are columns, so each column ends where the next starts. Shrinking
    // 10 columns to 4 gives the starts 0, 2, 5, 7, 10 and ranges 2, 3, 2 and 3 wide.
    for (std::uint32_t x = 0; x <= size.width; ++x) {
        column_start[x] = static_cast<std::uint32_t>(std::uint64_t{x} * source.width / size.width);
    }
    std::vector<std::uint64_t> sums(std::size_t{size.width} * 4);
    for (std::uint32_t y = 0; y < size.height; ++y) {
        const auto top = static_cast<std::uint32_t>(std::uint64_t{y} * source.height / size.height);
        // At least one row is taken even when the target is taller than the source, so the count
        // divided by below is never zero.
        const auto bottom =
            std::max(top + 1, static_cast<std::uint32_t>(std::uint64_t{y + 1} * source.height / size.height));
        // The sums are shared by all target rows and must start again from zero for each.
        std::fill(sums.begin(), sums.end(), 0);
        for (std::uint32_t row = top; row < bottom; ++row) {
            const std::uint8_t* line = source.pixels.data() + std::size_t{row} * source.width * 4;
            for (std::uint32_t x = 0; x < size.width; ++x) {
                const std::uint32_t last = std::max(column_start[x] + 1, column_start[x + 1]);
                std::uint64_t* sum = &sums[std::size_t{x} * 4];
                for (std::uint32_t column = column_start[x]; column < last; ++column) {
                    const std::uint8_t* pixel = line + std::size_t{column} * 4;
                    sum[0] += pixel[0];
                    sum[1] += pixel[1];
                    sum[2] += pixel[2];
                    sum[3] += pixel[3];
                }
            }
        }
        std::uint8_t* target = out.pixels.data() + std::size_t{y} * size.width * 4;
        for (std::uint32_t x = 0; x < size.width; ++x) {
            const std::uint32_t last = std::max(column_start[x] + 1, column_start[x + 1]);
            const std::uint64_t count = std::uint64_t{last - column_start[x]} * (bottom - top);
            for (int channel = 0; channel < 4; ++channel) {
                // Half the count is added to round to nearest: values 10 and 11 give (21 + 1) / 2
                // = 11.
                target[std::size_t{x} * 4 + channel] =
                    static_cast<std::uint8_t>((sums[std::size_t{x} * 4 + channel] + count / 2) / count);
            }
        }
    }
    return out;
}

}  // namespace thumbnails
