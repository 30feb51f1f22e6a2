#pragma once

#include <expected>
#include <string>

#include "image/rgba_decode.h"

namespace platform {

struct ClipboardError {
    enum class Step {
        Access,  // the clipboard itself cannot be reached (no display)
        Copy,    // it refused the new content
    };
    Step step = Step::Access;
    std::string description{};
};

// The system clipboard. Main (GTK) thread only. The content stays available to other programs
// while this process runs.
class Clipboard {
public:
    virtual ~Clipboard() = default;

    // Makes the image the clipboard's whole new content.
    [[nodiscard]] virtual std::expected<void, ClipboardError> set_image(image::RgbaImage image) = 0;
};

}  // namespace platform
