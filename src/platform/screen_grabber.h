#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "image/png_encoder.h"

namespace platform {

// A rectangle of the whole screen, in its pixels from its top-left corner.
struct ScreenRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

// The screen as captures see it: the whole of it, and the primary monitor's part, where the region
// overlay lies and from whose top-left corner full-screen and region captures are measured.
struct ScreenLayout {
    ScreenRect screen;
    ScreenRect primary;
};

// A grabbed part of the screen as rows the PNG encoder takes. The raster may live in memory the display
// server wrote into; that memory goes with this object, so it must outlive the raster's use.
class GrabbedScreen {
public:
    virtual ~GrabbedScreen() = default;
    [[nodiscard]] virtual image::PngRaster& raster() = 0;
};

// Reads the screen's pixels in this process. Main thread only.
class ScreenGrabber {
public:
    virtual ~ScreenGrabber() = default;

    // Nothing when the screen cannot be grabbed here (no X display, say): captures then go through the
    // screencapture tool.
    [[nodiscard]] virtual std::optional<ScreenLayout> layout() = 0;

    // Grabs `rect`, which must lie inside the screen, as 8-bit `color` rows.
    [[nodiscard]] virtual std::expected<std::unique_ptr<GrabbedScreen>, std::string> grab(const ScreenRect& rect,
                                                                                          image::PngColor color) = 0;
};

}  // namespace platform
