#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/screen_grabber.h"

namespace capture::testing {

// A screen that is not there: every pixel tells where it lies (red = x mod 256, green = y mod 256, blue 7),
// so a test can see which part of the screen a capture took. It logs the rectangles it grabbed.
class FakeGrabber final : public platform::ScreenGrabber {
public:
    std::optional<platform::ScreenLayout> screen_layout;  // nothing: no in-process grab here
    bool grab_fails = false;
    std::vector<platform::ScreenRect> grabs;

    static std::array<std::uint8_t, 3> pixel(std::int64_t x, std::int64_t y) {
        return {static_cast<std::uint8_t>(x & 0xff), static_cast<std::uint8_t>(y & 0xff), 7};
    }

    std::optional<platform::ScreenLayout> layout() override { return screen_layout; }

    std::expected<std::unique_ptr<platform::GrabbedScreen>, std::string> grab(const platform::ScreenRect& rect,
                                                                              image::PngColor color) override {
        grabs.push_back(rect);
        if (grab_fails) return std::unexpected(std::string("the server refused"));
        auto raster = image::PngRaster::create(rect.width, rect.height, color);
        if (!raster) return std::unexpected(raster.error());
        const std::size_t channels = raster->channels();
        for (std::uint32_t y = 0; y < rect.height; ++y) {
            auto row = raster->row(y);
            for (std::uint32_t x = 0; x < rect.width; ++x) {
                const auto p = pixel(std::int64_t{rect.x} + x, std::int64_t{rect.y} + y);
                for (std::size_t c = 0; c < channels; ++c) row[x * channels + c] = c < 3 ? p[c] : 0xff;
            }
        }
        return std::make_unique<Grabbed>(std::move(*raster));
    }

private:
    struct Grabbed final : platform::GrabbedScreen {
        explicit Grabbed(image::PngRaster raster) : m_raster(std::move(raster)) {}
        image::PngRaster& raster() override { return m_raster; }
        image::PngRaster m_raster;
    };
};

}  // namespace capture::testing
