// The signature decoder on arbitrary bytes: an image of the promised size, or an error text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/rgba_decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const image::DecodeOutcome outcome = image::decode_rgba(std::span<const std::uint8_t>(data, size));
    if (outcome.error.empty()) {
        const auto& image = outcome.image;
        if (image.width == 0 || image.height == 0 || image.pixels.size() != std::size_t{image.width} * image.height * 4)
            std::abort();
    }
    return 0;
}
