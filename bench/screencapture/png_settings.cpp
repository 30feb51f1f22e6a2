// Times the grabber's PNG settings on three synthetic 2880x1800 screens: a desktop (text, flat panels and
// a photo), the same desktop without its photo, and a photo over the whole screen as the worst case.
// Each setting gets the best processor time of several runs (the machine is shared: the wall clock would
// mostly measure the neighbours) and the file size, next to libspng at the settings measured before.

#include <spng.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/png_encoder.h"
#include "scene.h"
#include "screen_raster.h"

namespace {

using namespace screencapture;
using namespace image;

// The table heading in main spells out "2880x1800, best of 9" as text, so it has to change along
// with these three constants.
constexpr int kRuns = 9;
constexpr std::uint32_t kWidth = 2880;
constexpr std::uint32_t kHeight = 1800;

// Milliseconds of processor time used by the calling thread alone: 2 s and 500,000,000 ns give
// 2500. Work done on another thread would not be counted.
double cpu_ms() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Figure {
    // Starts far above a real run, so the first measurement replaces it in std::min.
    double ms = 1e12;
    std::size_t bytes = 0;
};

// `prepare` runs outside the clock before every run; `work` returns the size it produced.
template <typename Input>
Figure best_of(const std::function<Input()>& prepare, const std::function<std::size_t(Input&&)>& work) {
    Figure figure;
    for (int i = 0; i < kRuns; ++i) {
        // Each run gets a fresh input because `work` may consume or overwrite it. The time kept is
        // the fastest run's, the size is the last run's.
        Input input = prepare();
        const double start = cpu_ms();
        figure.bytes = work(std::move(input));
        figure.ms = std::min(figure.ms, cpu_ms() - start);
    }
    return figure;
}

// `image` feeds libspng, which takes RGB; `bgrx` feeds the grabber's own path. main fills `bgrx`
// after all screens are made.
struct Screen {
    const char* name;
    scene::RgbImage image;
    std::vector<std::uint8_t> bgrx;  // as an X server with a 24-bit visual delivers it
};

std::vector<std::uint8_t> to_bgrx(const scene::RgbImage& image) {
    // The width is widened to size_t before multiplying. A full screen takes 2880 * 1800 * 4 =
    // 20,736,000 bytes.
    std::vector<std::uint8_t> bgrx(std::size_t{image.width} * image.height * 4);
    for (std::size_t i = 0, n = std::size_t{image.width} * image.height; i < n; ++i) {
        // Red and blue swap places: pixel 2 reads RGB bytes 6 to 8 and writes its blue, from byte
        // 8, to byte 8 and its red, from byte 6, to byte 10.
        bgrx[i * 4] = image.pixels[i * 3 + 2];
        bgrx[i * 4 + 1] = image.pixels[i * 3 + 1];
        bgrx[i * 4 + 2] = image.pixels[i * 3];
        bgrx[i * 4 + 3] = 0;
    }
    return bgrx;
}

// A raster ready to encode, with the memory it may live in (the grab's, for RGB, as in the tool).
struct Prepared {
    // Declared before `raster`, so it is destroyed after it. Moving a Prepared hands over the
    // vector's buffer at the same address, which keeps a raster that lives in it valid.
    std::vector<std::uint8_t> grab;
    std::optional<PngRaster> raster;
};

Prepared prepare(const Screen& screen, PngColor color) {
    // Works on a copy, since the RGB conversion overwrites the grab and the screen is needed again
    // for the next run and setting.
    Prepared prepared{screen.bgrx, std::nullopt};
    if (color == PngColor::rgb) {
        prepared.raster = *to_rgb_raster(GrabbedPixels{prepared.grab, kWidth * 4, kWidth, kHeight, PixelLayout{}});
        return prepared;
    }
    prepared.raster = *PngRaster::create(kWidth, kHeight, color);
    for (std::uint32_t y = 0; y < kHeight; ++y) {
        const std::uint8_t* source = prepared.grab.data() + std::size_t{y} * kWidth * 4;
        // The output pointer is fetched anew for each row from the raster, which alone decides
        // where its rows lie. The source rows follow each other without padding, 11,520 bytes
        // apart.
        std::uint8_t* out = prepared.raster->row(y).data();
        for (std::uint32_t x = 0; x < kWidth; ++x, source += 4, out += 4) {
            out[0] = source[2];
            out[1] = source[1];
            out[2] = source[0];
            // The fourth source byte is 0 and would make the pixel fully transparent as alpha, so
            // opaque is written instead.
            out[3] = 255;
        }
    }
    return prepared;
}

std::size_t spng_encode(const scene::RgbImage& image) {
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    // The options and the header have to be set before the image is encoded. With this one the PNG
    // collects in memory, so no disk time enters the figure.
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_set_option(ctx, SPNG_IMG_COMPRESSION_LEVEL, 1);
    spng_set_option(ctx, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    spng_ihdr ihdr{};
    ihdr.width = image.width;
    ihdr.height = image.height;
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
    spng_set_ihdr(ctx, &ihdr);
    // SPNG_FMT_PNG means the pixels already have the header's layout, here three bytes each, and
    // FINALIZE completes the file with its end chunk.
    spng_encode_image(ctx, image.pixels.data(), image.pixels.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    int error = 0;
    // The call passes ownership of the buffer to the caller, hence the free; only the size is
    // wanted.
    std::free(spng_get_png_buffer(ctx, &size, &error));
    spng_ctx_free(ctx);
    return size;
}

const char* filter_name(PngFilter filter) {
    static const char* const kNames[] = {"none", "sub", "up", "average", "paeth"};
    // Indexes by the enumerator's numeric value, so the names must stand in the order of
    // PngFilter.
    return kNames[static_cast<int>(filter)];
}

void print_row(const std::string& label, const std::vector<Figure>& figures) {
    std::printf("%-28s", label.c_str());
    // Whole kilobytes, rounded down: 2047 bytes print as 1 KB.
    for (const Figure& figure : figures) std::printf(" %8.1f ms %7zu KB", figure.ms, figure.bytes / 1024);
    std::printf("\n");
}

}  // namespace

int main() {
    std::vector<Screen> screens;
    screens.push_back({"desktop", scene::make_desktop(kWidth, kHeight), {}});
    screens.push_back({"desktop, no photo", scene::make_desktop(kWidth, kHeight, scene::WithPhoto::no), {}});
    screens.push_back({"photo everywhere", scene::make_photo(kWidth, kHeight), {}});
    // Done once up front, so that every later measurement copies from the same bytes.
    for (Screen& screen : screens) screen.bgrx = to_bgrx(screen.image);

    std::printf("%-28s", "2880x1800, best of 9");
    for (const Screen& screen : screens) std::printf(" %21s", screen.name);
    std::printf("\n");

    std::vector<Figure> conversion;
    for (const Screen& screen : screens) {
        conversion.push_back(best_of<std::vector<std::uint8_t>>(
            [&] { return screen.bgrx; },
            [&](std::vector<std::uint8_t>&& grab) {
                (void)to_rgb_raster(GrabbedPixels{grab, kWidth * 4, kWidth, kHeight, PixelLayout{}});
                // Nothing is encoded in this row, so its size column shows 0 KB.
                return std::size_t{0};
            }));
    }
    print_row("BGRX to RGB in place", conversion);

    struct Setting {
        PngColor color;
        int level;
        PngFilter filter;
    };
    // 19 settings in all: five filters at RGB level 1, eight pairs of higher level and filter for
    // RGB, and six for RGBA. With three screens and nine runs each that makes 513 encodings.
    std::vector<Setting> settings;
    for (const PngFilter filter :
         {PngFilter::none, PngFilter::sub, PngFilter::up, PngFilter::average, PngFilter::paeth}) {
        settings.push_back({PngColor::rgb, 1, filter});
    }
    for (const int level : {2, 4, 6, 9}) {
        for (const PngFilter filter : {PngFilter::none, PngFilter::up}) {
            settings.push_back({PngColor::rgb, level, filter});
        }
    }
    for (const PngFilter filter : {PngFilter::none, PngFilter::up}) {
        for (const int level : {1, 2, 6}) settings.push_back({PngColor::rgba, level, filter});
    }

    for (const Setting& setting : settings) {
        std::vector<Figure> figures;
        for (const Screen& screen : screens) {
            figures.push_back(best_of<Prepared>(
                [&] { return prepare(screen, setting.color); },
                [&](Prepared&& prepared) {
                    // Only the raster is moved out; the grab it may point into stays in
                    // `prepared`, which outlives the encoding.
                    return encode_png(std::move(*prepared.raster), {setting.filter, setting.level})->bytes().size();
                }));
        }
        print_row(std::string(setting.color == PngColor::rgb ? "RGB " : "RGBA") + " level " +
                      std::to_string(setting.level) + " " + filter_name(setting.filter),
                  figures);
    }

    std::vector<Figure> reference;
    for (const Screen& screen : screens) {
        // libspng reads the screen's RGB pixels without changing them, so there is nothing to
        // prepare and the int is only a placeholder.
        reference.push_back(best_of<int>([] { return 0; }, [&](int&&) { return spng_encode(screen.image); }));
    }
    print_row("libspng RGB level 1 none", reference);
    return 0;
}
