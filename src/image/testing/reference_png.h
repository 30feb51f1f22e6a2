#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace image::testing {

// A PNG as libspng, the reference decoder, reads it: its header and its pixels as 8-bit RGB or RGBA.
struct DecodedPng {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    int colour_type = -1;  // as written in the header
    int bit_depth = -1;
    std::vector<std::uint8_t> pixels;
};

enum class DecodeAs { rgb, rgba };

[[nodiscard]] std::expected<DecodedPng, std::string> decode_png(std::span<const std::uint8_t> file, DecodeAs format);
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::string& path);

}  // namespace image::testing
