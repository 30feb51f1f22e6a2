#pragma once

#include "image/png_encoder.h"

namespace capture {

// Crops are encoded on every region and window capture while the user waits. Measured on 800x600
// crops of a synthetic desktop (bench/capture/run.sh): level 1 with the "up" filter took 6 ms over text
// and panels and 12 ms over a photo, where the full screen's level 6 took 6 and 37 ms, for files
// about 5 % larger; no filter was as fast over text but a third larger and slower over the photo.
inline constexpr image::PngOptions kCropPngOptions{.filter = image::PngFilter::up, .level = 1};

// A full screen grabbed in this process is encoded as the screencapture tool encodes it.
inline constexpr image::PngOptions kScreenPngOptions{};

}  // namespace capture
