#pragma once

#include <algorithm>
#include <thread>

#include "image/png_encoder.h"

namespace capture {

// Crops are encoded on every region and window capture while the user waits. Measured on 800x600
// crops of a synthetic desktop (bench/capture/run.sh): level 1 with the "up" filter took 6 ms over text
// and panels and 12 ms over a photo, where the full screen's level 6 took 6 and 37 ms, for files
// about 5 % larger; no filter was as fast over text but a third larger and slower over the photo.
inline constexpr image::PngOptions kCropPngOptions{.filter = image::PngFilter::up, .level = 1};

// A full screen is where a capture's time goes: its rows are converted, filtered and compressed in stripes
// on every core (at most sixteen) by zlib at level 1 with run-length matches only. On 15 cores that
// took 14.6 ms at 2880x1800, where the whole screencapture tool, whose libdeflate level 6 runs on one
// core, took 209 ms, for files a tenth larger (bench/capture/run.sh).
[[nodiscard]] inline image::PngOptions screen_png_options() {
    const unsigned cores = std::thread::hardware_concurrency();
    return {.filter = image::PngFilter::up, .level = 1, .stripes = std::clamp(cores, 1u, 16u)};
}

}  // namespace capture
