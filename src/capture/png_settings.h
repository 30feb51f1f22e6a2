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

// A full screen is where a capture's time goes: its rows are compressed in stripes on every core (at most
// eight) by zlib at its fastest level, about twice as fast on two cores as libdeflate's level 6 on one,
// which the screencapture tool uses, for files up to a fifth larger (bench/capture/run.sh).
[[nodiscard]] inline image::PngOptions screen_png_options() {
    const unsigned cores = std::thread::hardware_concurrency();
    return {.filter = image::PngFilter::up, .level = 1, .stripes = std::clamp(cores, 1u, 16u)};
}

}  // namespace capture
