// The in-process grab against the screencapture tool, on private Xvfb servers of several depths and
// monitor layouts: both must give the same pixels, and the in-process region exactly the tool's crop.

// GoogleTest first: Xlib defines None, a name GoogleTest uses.
#include <gtest/gtest.h>
// clang-format off
#include <X11/Xlib.h>
// clang-format on

#include <memory>

#include "capture/capture_source.h"
#include "image/testing/reference_png.h"
#include "process.h"
#include "randr_monitors.h"
#include "root_painter.h"
#include "scene.h"
#include "temp_dir.h"
#include "x11_screen_grabber.h"
#include "xvfb_server.h"

namespace platform::linux_desktop {
namespace {

using image::testing::DecodeAs;
using image::testing::DecodedPng;
using screencapture::Area;
using screencapture::Outputs;
using screencapture::testing::MonitorDefinition;
using screencapture::testing::XvfbServer;

const std::string kTool = SCREENCAPTURE_PATH;

DecodedPng decoded(const std::expected<std::vector<std::uint8_t>, std::string>& png) {
    EXPECT_TRUE(png.has_value()) << png.error();
    if (!png) return {};
    auto read = image::testing::decode_png(*png, DecodeAs::rgba);
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(DecodedPng{});
}

// The pixels of `area` of `screen` (a picture of `screen_origin`'s part of the screen), as RGBA rows.
std::vector<std::uint8_t> part_of(const DecodedPng& screen, const Area& area) {
    std::vector<std::uint8_t> part;
    for (int y = area.y; y < area.y + area.height; ++y) {
        const auto* row = screen.pixels.data() + (static_cast<std::size_t>(y) * screen.width + area.x) * 4;
        part.insert(part.end(), row, row + static_cast<std::size_t>(area.width) * 4);
    }
    return part;
}

struct Case {
    const char* screen;
    std::vector<MonitorDefinition> monitors;
    Area primary;  // where the tool's picture lies on the screen
};

TEST(X11ScreenGrabber, AgreesWithTheToolToThePixelOnEveryDepth) {
    const MonitorDefinition left{"left", Area{0, 0, 200, 201}};
    const MonitorDefinition right_primary{"right", Area{200, 0, 133, 201}, true, Outputs::some};
    // The single-monitor screens are large enough for the full screen and the large region below to be
    // encoded in stripes; the small region is encoded on one thread.
    const Case cases[] = {
        {"533x401x24", {}, Area{0, 0, 533, 401}},
        {"533x401x16", {}, Area{0, 0, 533, 401}},
        {"533x401x30", {}, Area{0, 0, 533, 401}},
        {"333x201x24", {left, right_primary}, right_primary.area},
        {"333x201x16", {left, right_primary}, right_primary.area},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + (c.monitors.empty() ? "" : ", the primary on the right"));
        auto server = XvfbServer::start(c.screen);
        ASSERT_TRUE(server.has_value()) << server.error();
        if (!c.monitors.empty()) {
            const auto defined = screencapture::testing::define_monitors(server->display(), c.monitors);
            ASSERT_TRUE(defined.has_value()) << defined.error();
        }
        const auto painted = screencapture::scene::paint_root(server->display(), screencapture::scene::make_pattern);
        ASSERT_TRUE(painted.has_value()) << painted.error();

        screencapture::testing::TempDir folder;
        const std::string file = folder.file("tool.png");
        const auto ran = screencapture::testing::run_program(kTool, {"-x", "-t", "png", file}, server->display());
        ASSERT_EQ(ran.exit_status, 0) << ran.error_output;
        const auto tool_bytes = image::testing::read_file(file);
        ASSERT_TRUE(tool_bytes.has_value());
        const DecodedPng tool = decoded(*tool_bytes);
        ASSERT_EQ(tool.width, static_cast<std::uint32_t>(c.primary.width));

        const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(server->display().c_str()),
                                                                  &XCloseDisplay);
        ASSERT_TRUE(display);
        X11ScreenGrabber grabber([&] { return display.get(); });
        // A tool that would fail: every capture below must come from the in-process grab.
        const capture::CaptureSource source{
            .grabber = &grabber,
            .environment = {.tool_search = {.search_path = folder.path().string()}, .temporary_folder = folder.path()}};

        const DecodedPng full = decoded(capture::capture_fullscreen(source));
        EXPECT_EQ(full.colour_type, 2);
        EXPECT_EQ(full.width, tool.width);
        EXPECT_EQ(full.height, tool.height);
        EXPECT_TRUE(full.pixels == tool.pixels) << "the full screen differs from the tool's";

        const Area inside{7, 11, 101, 57};
        const DecodedPng region =
            decoded(capture::capture_region(source, {.x = 7, .y = 11, .width = 101, .height = 57}));
        EXPECT_EQ(region.colour_type, 6);
        EXPECT_EQ(region.width, 101u);
        EXPECT_TRUE(region.pixels == part_of(tool, inside)) << "the region differs from the tool's crop";

        // A window given in screen pixels on the primary monitor is the same part of the tool's picture.
        const DecodedPng window = decoded(capture::capture_screen_rect(
            source, {.x = c.primary.x + inside.x, .y = c.primary.y + inside.y, .width = 101, .height = 57}));
        EXPECT_TRUE(window.pixels == part_of(tool, inside)) << "the window differs from the tool's crop";

        // Regions one after the other through the same grabber: each goes into the shared-memory segment
        // kept from a larger grab before it (the full screen's, on these small screens), whose rows are
        // longer than its own.
        const Area most{3, 2, c.primary.width - 5, c.primary.height - 3};
        for (const Area& area : {most, inside, most, Area{1, 1, 1, 1}, inside}) {
            SCOPED_TRACE(std::to_string(area.width) + "x" + std::to_string(area.height));
            const DecodedPng again =
                decoded(capture::capture_region(source, {.x = static_cast<std::uint32_t>(area.x),
                                                         .y = static_cast<std::uint32_t>(area.y),
                                                         .width = static_cast<std::uint32_t>(area.width),
                                                         .height = static_cast<std::uint32_t>(area.height)}));
            EXPECT_EQ(again.width, static_cast<std::uint32_t>(area.width));
            EXPECT_TRUE(again.pixels == part_of(tool, area)) << "the region differs from the tool's crop";
        }
    }
}

}  // namespace
}  // namespace platform::linux_desktop
