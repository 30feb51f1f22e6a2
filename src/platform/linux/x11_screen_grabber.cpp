#include "x11_screen_grabber.h"

#include <gdk/gdkx.h>

#include "x11_grab.h"

namespace platform::linux_desktop {
namespace {

ScreenRect rect_of(const screencapture::Area& area) {
    return {.x = area.x,
            .y = area.y,
            .width = static_cast<std::uint32_t>(area.width),
            .height = static_cast<std::uint32_t>(area.height)};
}

// The raster is written over the grab's own (shared) memory or reads it as it is encoded, so the two live
// and go together.
class X11GrabbedScreen final : public GrabbedScreen {
public:
    X11GrabbedScreen(screencapture::ScreenImage image, image::PngRaster raster)
        : m_image(std::move(image)), m_raster(std::move(raster)) {}
    image::PngRaster& raster() override { return m_raster; }

private:
    screencapture::ScreenImage m_image;
    image::PngRaster m_raster;
};

}  // namespace

X11ScreenGrabber X11ScreenGrabber::for_toolkit_display() {
    return X11ScreenGrabber([]() -> Display* {
        GdkDisplay* display = gdk_display_get_default();
        if (display == nullptr || !GDK_IS_X11_DISPLAY(display)) return nullptr;
        return GDK_DISPLAY_XDISPLAY(display);
    });
}

X11ScreenGrabber::X11ScreenGrabber(std::function<Display*()> connection)
    : m_connection(std::move(connection)), m_kept(std::make_unique<screencapture::KeptSegment>()) {}

X11ScreenGrabber::X11ScreenGrabber(X11ScreenGrabber&&) noexcept = default;

X11ScreenGrabber::~X11ScreenGrabber() {
    // The connection may have closed before this grabber goes; then the server has let the segment go.
    if (m_kept && !m_kept->empty()) m_kept->release(m_connection());
}

std::optional<ScreenLayout> X11ScreenGrabber::layout() {
    Display* display = m_connection();
    if (display == nullptr) return std::nullopt;
    const auto read = screencapture::read_screen_layout(display);
    if (!read || read->root.width <= 0 || read->root.height <= 0) return std::nullopt;
    return ScreenLayout{.screen = rect_of(read->root), .primary = rect_of(read->primary)};
}

std::expected<std::unique_ptr<GrabbedScreen>, std::string> X11ScreenGrabber::grab(const ScreenRect& rect,
                                                                                  image::PngColor color) {
    Display* display = m_connection();
    if (display == nullptr) return std::unexpected(std::string("there is no X display"));
    auto image = screencapture::grab_area(
        display, {rect.x, rect.y, static_cast<int>(rect.width), static_cast<int>(rect.height)}, m_kept.get());
    if (!image) return std::unexpected(image.error());
    // The rows are converted by the encoder's threads as they are compressed.
    auto raster = screencapture::to_rows(image->pixels(), color);
    if (!raster) return std::unexpected("cannot convert the screen: " + raster.error());
    return std::make_unique<X11GrabbedScreen>(std::move(*image), std::move(*raster));
}

}  // namespace platform::linux_desktop
