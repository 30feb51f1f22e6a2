#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "platform/clipboard.h"

namespace clipboard {

// Decodes the image by its content (PNG, JPEG, GIF, WebP, BMP) and puts it on the clipboard as
// 8-bit RGBA pixels. Main (GTK) thread only.
[[nodiscard]] std::expected<void, std::string> copy_image_to_clipboard(platform::Clipboard& clipboard,
                                                                       std::span<const std::uint8_t> bytes);

}  // namespace clipboard
