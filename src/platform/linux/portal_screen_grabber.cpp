/*
 * Turns a whole-screen picture from the portal into the rectangle a caller asks for. A grab
 * fetches the compressed file, decodes it to RGBA, learns where the monitors lie and copies the
 * matching pixels into a raster. Positions come from a layout function or, without one, from the
 * picture itself; then asking for the layout already takes a picture, which the next grab uses up.
 * The dialog path hands on the file's bytes without decoding or cutting.
 */
#include "portal_screen_grabber.h"

#include <gdk/gdk.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

#include "image/decode.h"
#include "portal_screenshot.h"

namespace platform::linux_desktop {
namespace {

// The portal may ask the user once whether this program may take screenshots.
constexpr std::chrono::seconds kScreenLimit{60};
// The user picks a window in the portal's dialog.
constexpr std::chrono::minutes kDialogLimit{5};

// Owns the cut pixels, so the reference raster() gives out is valid while this object lives.
class PictureCut final : public GrabbedScreen {
public:
    explicit PictureCut(image::PngRaster raster) : m_raster(std::move(raster)) {}
    image::PngRaster& raster() override { return m_raster; }

private:
    image::PngRaster m_raster;
};

// A monitor in device pixels, the unit the overlay measures regions in and X11 grabs use: GDK places
// Wayland monitors in logical points.
ScreenRect device_rect_of(GdkMonitor* monitor) {
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    // A monitor at x = 1920 points with scale 2 starts at device pixel 3840. The lower bound of 1
    // keeps a scale of 0 from collapsing the rectangle.
    const int scale = std::max(gdk_monitor_get_scale_factor(monitor), 1);
    return {.x = area.x * scale,
            .y = area.y * scale,
            .width = static_cast<std::uint32_t>(std::max(area.width, 0) * scale),
            .height = static_cast<std::uint32_t>(std::max(area.height, 0) * scale)};
}

// The screen is the bounding box of the monitors. A primary of 1920x1080 at (0, 0) and a second of
// 1280x1024 at (-1280, 0), both at scale 1, give a screen that starts at x = -1280 and is 3200
// wide and 1080 high.
std::optional<ScreenLayout> toolkit_layout() {
    GdkDisplay* display = gdk_display_get_default();
    if (display == nullptr) return std::nullopt;
    const int count = gdk_display_get_n_monitors(display);
    if (count <= 0) return std::nullopt;
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (primary == nullptr) primary = gdk_display_get_monitor(display, 0);
    const ScreenRect first = device_rect_of(primary);
    // Sums are made in 64 bits because a signed x plus an unsigned width would be computed as
    // unsigned: -1280 + 1000 would give 4294967016 instead of -280.
    std::int64_t left = first.x;
    std::int64_t top = first.y;
    std::int64_t right = std::int64_t{first.x} + first.width;
    std::int64_t bottom = std::int64_t{first.y} + first.height;
    for (int i = 0; i < count; ++i) {
        const ScreenRect monitor = device_rect_of(gdk_display_get_monitor(display, i));
        left = std::min<std::int64_t>(left, monitor.x);
        top = std::min<std::int64_t>(top, monitor.y);
        right = std::max(right, std::int64_t{monitor.x} + monitor.width);
        bottom = std::max(bottom, std::int64_t{monitor.y} + monitor.height);
    }
    return ScreenLayout{.screen = {.x = static_cast<std::int32_t>(left),
                                   .y = static_cast<std::int32_t>(top),
                                   .width = static_cast<std::uint32_t>(right - left),
                                   .height = static_cast<std::uint32_t>(bottom - top)},
                        .primary = first};
}

// `of_points` must not be 0, which cut_from_picture checks first. Halves round away from zero: 3
// points of a 40-point screen shown in 60 pixels give 4.5, so 5.
std::int64_t scaled(std::int64_t points, std::uint32_t pixels, std::uint32_t of_points) {
    return static_cast<std::int64_t>(std::llround(static_cast<double>(points) * pixels / of_points));
}

}  // namespace

std::expected<image::PngRaster, std::string> cut_from_picture(const image::RgbaImage& picture, const ScreenRect& screen,
                                                              const ScreenRect& rect, image::PngColor color) {
    const std::string outside = "the screenshot does not show the area";
    if (screen.width == 0 || screen.height == 0 || picture.width == 0 || picture.height == 0)
        return std::unexpected(outside);
    // Edges first, then the size between them, so neighbouring cuts of a scaled picture meet.
    const std::int64_t left =
        std::clamp<std::int64_t>(scaled(rect.x - screen.x, picture.width, screen.width), 0, picture.width);
    const std::int64_t top =
        std::clamp<std::int64_t>(scaled(rect.y - screen.y, picture.height, screen.height), 0, picture.height);
    const std::int64_t right = std::clamp<std::int64_t>(
        scaled(std::int64_t{rect.x} + rect.width - screen.x, picture.width, screen.width), 0, picture.width);
    const std::int64_t bottom = std::clamp<std::int64_t>(
        scaled(std::int64_t{rect.y} + rect.height - screen.y, picture.height, screen.height), 0, picture.height);
    // An area wholly left of the picture has both edges clamped to 0, one wholly right of it has
    // both at the picture's width; either way nothing is left between them.
    if (right <= left || bottom <= top) return std::unexpected(outside);
    // With 60 pixels over 40 points, the cut of point 1 runs from pixel 2 to 3 and that of point 2
    // from 3 to 5: widths 1 and 2, without gap or overlap.
    const auto width = static_cast<std::uint32_t>(right - left);
    const auto height = static_cast<std::uint32_t>(bottom - top);
    auto raster = image::PngRaster::create(width, height, color);
    if (!raster) return std::unexpected(raster.error());
    const std::size_t channels = raster->channels();
    for (std::uint32_t y = 0; y < height; ++y) {
        // Rows lie without padding at 4 bytes a pixel. In a picture 40 wide, a cut at left 5, top
        // 6 starts at byte (6 * 40 + 5) * 4 = 980.
        const std::uint8_t* from =
            picture.pixels.data() + ((static_cast<std::size_t>(top) + y) * picture.width + left) * 4;
        auto row = raster->row(y);
        if (channels == 4) {
            std::copy_n(from, static_cast<std::size_t>(width) * 4, row.begin());
            continue;
        }
        for (std::uint32_t x = 0; x < width; ++x) std::copy_n(from + x * 4, 3, row.begin() + x * 3);
    }
    return std::move(*raster);
}

// Hands over the function, not its result, so monitors are looked up again at each layout() or
// grab().
PortalScreenGrabber PortalScreenGrabber::for_toolkit_display() {
    return PortalScreenGrabber(toolkit_layout);
}

std::expected<image::RgbaImage, std::string> PortalScreenGrabber::take_picture() {
    // A null bus needs no check here: portal_screenshot turns it into an error of its own.
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    auto bytes = portal_screenshot(bus, PortalPick::Screen, kScreenLimit);
    if (bus != nullptr) g_object_unref(bus);
    if (!bytes) return std::unexpected(bytes.error());
    auto picture = image::decode_image(*bytes);
    if (!picture) return std::unexpected("cannot decode the screenshot: " + picture.error());
    return std::move(*picture);
}

std::optional<ScreenLayout> PortalScreenGrabber::layout() {
    if (m_screen) return m_screen();
    if (!m_kept) {
        auto picture = take_picture();
        if (!picture) return std::nullopt;
        m_kept = std::move(*picture);
    }
    const ScreenRect whole{.width = m_kept->width, .height = m_kept->height};
    return ScreenLayout{.screen = whole, .primary = whole};
}

std::expected<std::unique_ptr<GrabbedScreen>, std::string> PortalScreenGrabber::grab(const ScreenRect& rect,
                                                                                     image::PngColor color) {
    // Moving out of an optional would leave it engaged with an emptied picture; the exchange
    // really clears it. A kept picture thus serves one grab, even one that fails below, and the
    // next grab takes a new one.
    std::optional<image::RgbaImage> picture = std::exchange(m_kept, std::nullopt);
    if (!picture) {
        auto taken = take_picture();
        if (!taken) return std::unexpected(taken.error());
        picture = std::move(*taken);
    }
    const std::optional<ScreenLayout> screen =
        m_screen ? m_screen() : ScreenLayout{.screen = {.width = picture->width, .height = picture->height}};
    if (!screen) return std::unexpected(std::string("the screen's monitors are not known"));
    auto raster = cut_from_picture(*picture, screen->screen, rect, color);
    if (!raster) return std::unexpected(raster.error());
    return std::make_unique<PictureCut>(std::move(*raster));
}

std::expected<std::vector<std::uint8_t>, std::string> PortalScreenGrabber::pick_with_dialog() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    auto bytes = portal_screenshot(bus, PortalPick::User, kDialogLimit);
    if (bus != nullptr) g_object_unref(bus);
    // Some back-ends (wlroots') have no dialog and end every interactive request so.
    if (!bytes && bytes.error() == "the Screenshot portal failed")
        return std::unexpected(std::string("the desktop's Screenshot portal offers no dialog to pick a window"));
    if (!bytes) return std::unexpected(bytes.error());
    static constexpr std::uint8_t png_signature[] = {137, 80, 78, 71, 13, 10, 26, 10};
    // The size is tested first because this form of std::equal reads eight bytes from begin()
    // whatever the length.
    if (bytes->size() < sizeof png_signature ||
        !std::equal(std::begin(png_signature), std::end(png_signature), bytes->begin()))
        return std::unexpected(std::string("the screenshot is not a PNG image"));
    return bytes;
}

}  // namespace platform::linux_desktop
