/*
 * Decodes the bytes and moves the pixels into the platform clipboard; each failure gets a prefix
 * that names the step that broke.
 */
#include "clipboard/clipboard.h"

#include "image/decode.h"

namespace clipboard {

std::expected<void, std::string> copy_image_to_clipboard(platform::Clipboard& clipboard,
                                                         std::span<const std::uint8_t> bytes) {
    auto decoded = image::decode_image(bytes);
    if (!decoded) return std::unexpected("Failed to decode image: " + decoded.error());
    auto placed = clipboard.set_image(std::move(*decoded));
    if (!placed) {
        // The step in the error separates a clipboard that could not be reached from one that
        // refused the picture.
        const char* prefix = placed.error().step == platform::ClipboardError::Step::Access
                                 ? "Failed to access clipboard: "
                                 : "Failed to copy to clipboard: ";
        return std::unexpected(prefix + placed.error().description);
    }
    return {};
}

}  // namespace clipboard
