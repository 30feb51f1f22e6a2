/*
 * Turns an RGB picture into the X root window's background. The display is opened first because
 * the picture's size comes from its screen. The pixels are then packed on the client side to suit
 * the default visual, sent to a pixmap on the server, and shown by clearing the root window. The
 * failures that are returned as errors all come before the root window is touched.
 */
#include "root_painter.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <bit>
#include <cstdlib>
#include <memory>

namespace screencapture::scene {
namespace {

// Scales 0..255 to the mask's range, rounding to nearest, and moves it into place. With mask
// 0xf800 the shift is 11 and max is 31, so 128 becomes (3968 + 127) / 255 = 16, placed as 0x8000.
unsigned long to_channel(std::uint8_t value, unsigned long mask) {
    // Without this, countr_zero would give the type's full width, and shifting by that is
    // undefined.
    if (mask == 0) return 0;
    const int shift = std::countr_zero(mask);
    const unsigned long max = mask >> shift;
    return ((value * max + 127) / 255) << shift;
}

}  // namespace

std::expected<void, std::string> paint_root(
    const std::string& display_name, const std::function<RgbImage(std::uint32_t width, std::uint32_t height)>& make) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(
        XOpenDisplay(display_name.empty() ? nullptr : display_name.c_str()), &XCloseDisplay);
    if (!connection) return std::unexpected("cannot open display \"" + display_name + "\"");
    Display* display = connection.get();
    const int screen = DefaultScreen(display);
    const RgbImage image = make(static_cast<std::uint32_t>(DisplayWidth(display, screen)),
                                static_cast<std::uint32_t>(DisplayHeight(display, screen)));
    const Window root = RootWindow(display, screen);
    Visual* visual = DefaultVisual(display, screen);
    const int depth = DefaultDepth(display, screen);

    // Created without data because Xlib works out the padded row length, which the allocation
    // below needs.
    XImage* ximage = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0, nullptr, image.width,
                                  image.height, 32, 0);
    if (ximage == nullptr) return std::unexpected(std::string("cannot create an image"));
    // Must come from malloc: XDestroyImage releases the data with free.
    ximage->data = static_cast<char*>(std::malloc(static_cast<std::size_t>(ximage->bytes_per_line) * image.height));
    if (ximage->data == nullptr) {
        XDestroyImage(ximage);
        return std::unexpected(std::string("out of memory"));
    }
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            const auto [r, g, b] = image.at(x, y);
            XPutPixel(
                ximage, static_cast<int>(x), static_cast<int>(y),
                to_channel(r, visual->red_mask) | to_channel(g, visual->green_mask) | to_channel(b, visual->blue_mask));
        }
    }

    const Pixmap pixmap = XCreatePixmap(display, root, image.width, image.height, static_cast<unsigned>(depth));
    const GC gc = XCreateGC(display, pixmap, 0, nullptr);
    XPutImage(display, pixmap, gc, ximage, 0, 0, 0, 0, image.width, image.height);
    XFreeGC(display, gc);
    XDestroyImage(ximage);
    XSetWindowBackgroundPixmap(display, root, pixmap);
    // A new background is not painted by itself; clearing the window draws it.
    XClearWindow(display, root);
    XFreePixmap(display, pixmap);  // the root window keeps its own reference
    XSync(display, False);
    return {};
}

}  // namespace screencapture::scene
