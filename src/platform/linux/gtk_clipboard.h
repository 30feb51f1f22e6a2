#pragma once

#include "platform/clipboard.h"

namespace platform::linux_desktop {

// The GTK clipboard of the default display. Offers the image in every format GdkPixbuf can write
// (image/png among them), converted when another program asks for it.
class GtkImageClipboard final : public platform::Clipboard {
public:
    [[nodiscard]] std::expected<void, platform::ClipboardError> set_image(image::RgbaImage image) override;
};

}  // namespace platform::linux_desktop
