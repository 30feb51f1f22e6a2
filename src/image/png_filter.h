#pragma once

#include <cstdint>
#include <cstdlib>

namespace image {

// PNG's Paeth predictor: of the pixels to the left, above and above-left, the one closest to
// left + above - above-left. Filtering subtracts it and unfiltering adds it back.
[[nodiscard]] inline std::uint8_t paeth_predictor(std::uint8_t left, std::uint8_t above, std::uint8_t upper_left) {
    const int estimate = left + above - upper_left;
    const int to_left = std::abs(estimate - left);
    const int to_above = std::abs(estimate - above);
    const int to_upper_left = std::abs(estimate - upper_left);
    if (to_left <= to_above && to_left <= to_upper_left) return left;
    return to_above <= to_upper_left ? above : upper_left;
}

}  // namespace image
