#pragma once

#include <algorithm>
#include <cstdint>
#include <thread>

#include "image/png_encoder.h"

namespace capture {

// Crops of the screencapture tool's picture (the fallback when the screen cannot be grabbed here) are
// encoded on one thread. Measured on 800x600 crops of a synthetic desktop (bench/capture/run.sh): level 1
// with the "up" filter took 6 ms over text and panels and 12 ms over a photo, where the full screen's
// level 6 took 6 and 37 ms, for files about 5 % larger; no filter was as fast over text but a third larger
// and slower over the photo.
inline constexpr image::PngOptions kCropPngOptions{.filter = image::PngFilter::up, .level = 1};

// A stripe's share of the rows, in raw bytes: below it a thread's start and zlib's set-up cost more than
// the stripe saves. An 800x600 RGBA region (1.9 MB) gets seven stripes, a 1920x1080 screen the sixteen
// at most; a region smaller than two shares is compressed on the calling thread by libdeflate alone.
inline constexpr std::size_t kStripeBytes = 256 * 1024;

// A grab is where a capture's time goes while the user waits: its rows are converted, filtered and
// compressed in stripes on as many cores as its size is worth (at most sixteen) by zlib at level 1. On 15
// cores that took 14.6 ms for a 2880x1800 screen, where the whole screencapture tool, whose libdeflate
// level 6 runs on one core, took 209 ms, for files a tenth larger (bench/capture/run.sh). An RGB screen
// takes run-length matches only, which came out both smaller and cheaper there than zlib's full search
// (2.78 MB against 3.02). RGBA rows need the full search: their opaque alpha byte breaks every run of a
// colour, and an 800x600 region over text and panels came out 1.83 times the size of the tool's
// pipeline with runs only, 1.19 times with the full search (1.09 times over a photo).
[[nodiscard]] inline image::PngOptions grab_png_options(std::uint32_t width, std::uint32_t height,
                                                        image::PngColor color) {
    const std::size_t raw = image::PngRaster::stride(width, color) * height;
    const auto worth = static_cast<unsigned>(std::min<std::size_t>(raw / kStripeBytes, 16));
    const unsigned cores = std::max(std::thread::hardware_concurrency(), 1u);
    return {.filter = image::PngFilter::up,
            .level = 1,
            .stripes = std::clamp(worth, 1u, std::min(cores, 16u)),
            .search = color == image::PngColor::rgb ? image::PngMatchSearch::runs : image::PngMatchSearch::full};
}

}  // namespace capture
