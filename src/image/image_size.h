#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// Image formats and their header readers. These read untrusted bytes: every offset is checked
// against the span, and nothing is allocated, so a hostile file costs no more than a well-formed one.
namespace image {

enum class ImageFormat { Png, Jpeg, Gif, WebP, Bmp };

struct ImageSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

enum class Probe {
    Found,      // the size is in `size`
    Invalid,    // not this format, or a damaged header
    Truncated,  // the bytes end before the size; more of the file may have it
};

struct SizeProbe {
    Probe probe = Probe::Invalid;
    ImageSize size{};
};

// The format a file extension names ("png", "jpg", "jpeg", "gif", "webp", "bmp"), compared without
// regard to ASCII case; nothing for any other text.
[[nodiscard]] std::optional<ImageFormat> format_from_extension(std::string_view extension);

// The format whose signature starts the bytes.
[[nodiscard]] std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes);

// Reads the pixel size from the start of a file of the given format. The content is not sniffed:
// a JPEG read as a PNG is Invalid.
[[nodiscard]] SizeProbe probe_image_size(ImageFormat format, std::span<const std::uint8_t> head);

}  // namespace image
