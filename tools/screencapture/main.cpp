// screencapture: writes the primary monitor of $DISPLAY as a PNG file, taking the arguments of the macOS
// tool of the same name that the program runs for every capture ("-x -t png PATH").

#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>
#include <vector>

#include "arguments.h"
#include "image/png_encoder.h"
#include "output_file.h"
#include "x11_grab.h"

namespace {

using namespace screencapture;
using namespace image;

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

std::expected<EncodedPng, std::string> capture_png() {
    const std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
    if (!display) {
        const char* name = std::getenv("DISPLAY");
        return std::unexpected(std::string("cannot open display \"") + (name != nullptr ? name : "") + "\"");
    }
    auto screen = grab_screen(display.get());
    if (!screen) return std::unexpected(screen.error());
    auto raster = to_rgb_raster(screen->pixels());  // lives in the grab's memory: keep the grab until encoded
    if (!raster) return std::unexpected("cannot convert the screen: " + raster.error());
    auto png = encode_png(std::move(*raster));
    if (!png) return std::unexpected("cannot encode the PNG: " + png.error());
    return png;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string_view> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    const auto arguments = parse_arguments(args);
    if (!arguments) {
        std::fprintf(stderr, "screencapture: %s\n%s\n", arguments.error().c_str(), kUsage);
        return 2;
    }
    const auto png = capture_png();
    if (!png) {
        std::fprintf(stderr, "screencapture: %s\n", png.error().c_str());
        return 1;
    }
    if (const auto written = write_output_file(arguments->path, png->bytes()); !written) {
        std::fprintf(stderr, "screencapture: %s\n", written.error().c_str());
        return 1;
    }
    return 0;
}
