#pragma once

#include <expected>

#include "image/rgba_decode.h"

namespace image {

// PNG, JPEG, GIF (first frame), WebP or BMP, by content signature, to 8-bit RGBA. The error is the
// codec's own description.
[[nodiscard]] inline std::expected<RgbaImage, std::string> decode_image(std::span<const std::uint8_t> bytes) {
    DecodeOutcome outcome = decode_rgba(bytes);
    if (!outcome.error.empty()) return std::unexpected(std::move(outcome.error));
    return std::move(outcome.image);
}

}  // namespace image
