// Puts a test picture on the root window of $DISPLAY, sized to the screen: "desktop" (a synthetic desktop)
// or "pattern" (the exact pattern the grabber's tests compare against).

#include <cstdio>
#include <string_view>

#include "root_painter.h"
#include "scene.h"

int main(int argc, char** argv) {
    namespace scene = screencapture::scene;
    const std::string_view kind = argc == 2 ? argv[1] : "";
    if (kind != "desktop" && kind != "pattern") {
        std::fprintf(stderr, "usage: screencapture_paint_root desktop|pattern\n");
        return 2;
    }
    const auto painted = scene::paint_root("", [kind](std::uint32_t width, std::uint32_t height) {
        return kind == "desktop" ? scene::make_desktop(width, height) : scene::make_pattern(width, height);
    });
    if (!painted) {
        std::fprintf(stderr, "screencapture_paint_root: %s\n", painted.error().c_str());
        return 1;
    }
    return 0;
}
