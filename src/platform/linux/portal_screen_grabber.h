#pragma once

#include <gio/gio.h>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/rgba_decode.h"
#include "platform/screen_grabber.h"

namespace platform::linux_desktop {

// Grabs through the Screenshot portal (Wayland sessions): each grab asks the portal for the whole
// screen without a dialog and cuts the rectangle out of its picture. Main thread only; the thread waits
// for the portal's answer (about 70 ms on sway) without running its main loop.
class PortalScreenGrabber final : public ScreenGrabber {
public:
    using LayoutSource = std::function<std::optional<ScreenLayout>()>;

    // `screen` tells where the monitors are, in the coordinates grabs are asked in; the portal's picture
    // covers that whole screen, in its own pixels. Without it the picture's own size is the screen.
    explicit PortalScreenGrabber(LayoutSource screen = {}) : m_screen(std::move(screen)) {}

    // The screen as the toolkit's (Wayland) display lays out its monitors, in device pixels (their points
    // times their scale); the first is the primary one when the display names none.
    [[nodiscard]] static PortalScreenGrabber for_toolkit_display();

    [[nodiscard]] std::optional<ScreenLayout> layout() override;
    [[nodiscard]] std::expected<std::unique_ptr<GrabbedScreen>, std::string> grab(const ScreenRect& rect,
                                                                                  image::PngColor color) override;

    // The portal's dialog, in which the user picks the window (or screen, or area) to capture: the PNG
    // it answers.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> pick_with_dialog();

private:
    [[nodiscard]] std::expected<image::RgbaImage, std::string> take_picture();

    LayoutSource m_screen;
    // A picture taken to learn the screen's size, kept for the grab that follows.
    std::optional<image::RgbaImage> m_kept;
};

// Cuts `rect` (in the coordinates of `screen`, which the whole picture shows) out of `picture` into rows
// of `color`, scaling when the picture has more pixels than the screen has points (HiDPI). Errors:
// "the screenshot does not show the area" when nothing of it is in the picture.
[[nodiscard]] std::expected<image::PngRaster, std::string> cut_from_picture(const image::RgbaImage& picture,
                                                                            const ScreenRect& screen,
                                                                            const ScreenRect& rect,
                                                                            image::PngColor color);

}  // namespace platform::linux_desktop
