#pragma once

#include <filesystem>
#include <optional>

#include "image/image_size.h"

namespace files {

// The pixel size from the header of the file, read as the given format. Reads only the first few
// kilobytes unless the format keeps its size further in (JPEG after large metadata).
[[nodiscard]] std::optional<image::ImageSize> read_image_header(const std::filesystem::path& file,
                                                                image::ImageFormat format);

}  // namespace files
