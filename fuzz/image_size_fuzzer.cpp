// Header readers on arbitrary bytes, as every format: never a crash, an overread or a hang.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "image/image_size.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    for (auto format : {image::ImageFormat::Png, image::ImageFormat::Jpeg, image::ImageFormat::Gif,
                        image::ImageFormat::WebP, image::ImageFormat::Bmp}) {
        const image::SizeProbe probe = image::probe_image_size(format, bytes);
        if (probe.probe == image::Probe::Found && (probe.size.width == 0 || probe.size.height == 0)) std::abort();
    }
    (void)image::sniff_format(bytes);
    return 0;
}
