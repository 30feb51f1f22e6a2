#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Decoding whole images to 8-bit RGBA, recognising the format by its signature. Kept free of the
// module's result types so that the fuzzing harness can build it with any C++20 compiler.
namespace image {

// Rows top to bottom, each exactly width * 4 bytes: red, green, blue, alpha.
struct RgbaImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels{};
};

// Larger images are refused before anything is allocated for them: 8192 x 8192 pixels (256 MiB
// decoded) is far beyond any screen, and a hostile header cannot make us reserve gigabytes.
inline constexpr std::uint64_t max_decoded_pixels = std::uint64_t{1} << 26;

struct DecodeOutcome {
    RgbaImage image{};
    std::string error{};  // the codec's description; empty on success
};

[[nodiscard]] DecodeOutcome decode_rgba(std::span<const std::uint8_t> bytes);

}  // namespace image
