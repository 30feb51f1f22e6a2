/*
 * Checks which pixels a capture returns and by which route they come. The fake grabber gives a
 * pixel value for a screen position and records the rectangles it is asked for, so a test can
 * compare a decoded PNG with the screen and see that nothing more was grabbed. The fake tool's log
 * shows whether the fallback ran. The fallback test feeds the tool a picture made from the same
 * pixel function, so both routes are held to the same expectation.
 */
#include "capture/capture_source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "image/decode.h"
#include "image/png_encoder.h"
#include "testing/fake_grabber.h"
#include "testing/fake_tool.h"

namespace capture {
namespace {

using platform::ScreenLayout;
using platform::ScreenRect;
using testing::FakeGrabber;

// Two monitors side by side, the primary on the right and not at the screen's origin.
const ScreenLayout kTwoMonitors{.screen = {.x = 0, .y = 0, .width = 1920, .height = 1080},
                                .primary = {.x = 960, .y = 0, .width = 960, .height = 1080}};

// The picture is exactly the fake screen's pixels of `rect`, in RGBA (or RGB), and nothing else.
void expect_screen_part(const std::expected<Bytes, std::string>& png, const ScreenRect& rect, std::size_t channels) {
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_TRUE(png.has_value()) << png.error();
    const auto decoded = image::decode_image(*png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    ASSERT_EQ(decoded->width, rect.width);
    ASSERT_EQ(decoded->height, rect.height);
    // Offset 25 is the signature (8), the chunk's length and type (8), width and height (8) and
    // the bit depth (1). The value there is 6 for RGBA and 2 for RGB.
    EXPECT_EQ((*png)[25], channels == 4 ? 6 : 2) << "the PNG's colour type";
    // The two opposite corners catch a shifted or short picture, and the middle of the top row a
    // wrong order within a row. The unsigned `- 1` needs a rectangle that is not empty.
    for (const auto& [x, y] :
         {std::pair{0u, 0u}, std::pair{rect.width - 1, rect.height - 1}, std::pair{rect.width / 2, 0u}}) {
        const auto expected = FakeGrabber::pixel(std::int64_t{rect.x} + x, std::int64_t{rect.y} + y);
        // The decoder's pixels are four bytes wide even for an RGB file, hence the fixed 4 and the
        // opaque alpha expected below.
        const std::uint8_t* got = decoded->pixels.data() + (std::size_t{y} * rect.width + x) * 4;
        EXPECT_EQ((std::array{got[0], got[1], got[2], got[3]}),
                  (std::array<std::uint8_t, 4>{expected[0], expected[1], expected[2], 0xff}))
            << "pixel " << x << "," << y;
    }
}

// The bounds end at x 1920 and y 1080, both exclusive. "past the bottom right" therefore keeps
// 1920 - 1900 = 20 columns and 1080 - 1000 = 80 rows. The last three cases keep the corner but
// lose both sizes, even where one side alone would have overlapped.
TEST(Intersect, KeepsThePartInsideTheBounds) {
    const ScreenRect bounds{.x = 960, .y = 0, .width = 960, .height = 1080};
    const struct {
        const char* what;
        ScreenRect rect;
        ScreenRect expected;
    } cases[] = {
        {"inside", {1101, 220, 300, 200}, {1101, 220, 300, 200}},
        {"straddling the left edge", {900, 10, 100, 50}, {960, 10, 40, 50}},
        {"past the bottom right", {1900, 1000, 100, 100}, {1900, 1000, 20, 80}},
        {"covering it", {-5, -5, 4000, 4000}, bounds},
        {"outside on the left", {0, 0, 960, 100}, {960, 0, 0, 0}},
        {"outside below", {1000, 1080, 10, 10}, {1000, 1080, 0, 0}},
        {"empty", {1000, 10, 0, 10}, {1000, 10, 0, 0}},
    };
    for (const auto& c : cases) EXPECT_EQ(intersect(c.rect, bounds), c.expected) << c.what;
}

// The grab in process takes only the rectangle asked for, measured from the primary monitor's corner for
// the full screen and a region, from the screen's for a window; nothing goes through the tool.
TEST(CaptureSource, GrabsInProcessOnlyTheRectangleAskedFor) {
    testing::FakeToolBench bench;
    // A tool that fails turns an unwanted fallback into an error as well as a log entry.
    bench.install_tool("exit 1");
    FakeGrabber grabber;
    grabber.screen_layout = kTwoMonitors;
    const CaptureSource source{.grabber = &grabber, .environment = bench.environment()};
    const struct {
        const char* what;
        std::function<std::expected<Bytes, std::string>()> capture;
        ScreenRect grabbed;
        std::size_t channels;
    } cases[] = {
        {"the full screen is the primary monitor", [&] { return capture_fullscreen(source); }, kTwoMonitors.primary, 3},
        {"a region of the primary",
         [&] {
             return capture_region(source, {100, 50, 80, 60});
         },
         {1060, 50, 80, 60},
         4},
        {"a region past the edge is clamped",
         [&] {
             // From x 900 and y 1000 only 60 columns and 80 rows are left on a 960x1080 monitor.
             return capture_region(source, {900, 1000, 200, 200});
         },
         {1860, 1000, 60, 80},
         4},
        {"a region beyond the edge is its last column",
         [&] {
             // Column 960 is one past the last, so the clamp moves the start to 959 and leaves a
             // width of 1; on the screen that is 960 + 959 = 1919.
             return capture_region(source, {960, 0, 10, 5});
         },
         {1919, 0, 1, 5},
         4},
        {"a window on the primary",
         [&] {
             return capture_screen_rect(source, {1101, 220, 300, 200});
         },
         {1101, 220, 300, 200},
         4},
        {"a window on the other monitor, where it is",
         [&] {
             // This rectangle lies wholly left of the primary monitor, so it would come out empty
             // if clipped to that.
             return capture_screen_rect(source, {100, 220, 300, 200});
         },
         {100, 220, 300, 200},
         4},
        {"a window straddling both",
         [&] {
             return capture_screen_rect(source, {800, 100, 300, 200});
         },
         {800, 100, 300, 200},
         4},
        {"a window partly off the screen is clipped to it",
         [&] {
             // The window spans x -50 to 250 and y 1000 to 1200; the screen keeps 0 to 250 and
             // 1000 to 1080.
             return capture_screen_rect(source, {-50, 1000, 300, 200});
         },
         {0, 1000, 250, 80},
         4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        grabber.grabs.clear();
        const auto png = c.capture();
        expect_screen_part(png, c.grabbed, c.channels);
        // Comparing the whole list also fails on a second grab, not just on a wrong rectangle.
        EXPECT_EQ(grabber.grabs, std::vector{c.grabbed});
    }
    EXPECT_EQ(bench.log(), "") << "the tool never ran";
}

TEST(CaptureSource, NothingToCaptureFailsAsAnEmptyCropWithoutAGrab) {
    testing::FakeToolBench bench;
    FakeGrabber grabber;
    grabber.screen_layout = kTwoMonitors;
    const CaptureSource source{.grabber = &grabber, .environment = bench.environment()};
    const std::string error = "PNG encode failed: image has zero width or height";
    EXPECT_EQ(capture_region(source, {10, 10, 0, 10}).error(), error);
    EXPECT_EQ(capture_region(source, {10, 10, 10, 0}).error(), error);
    // The rectangle starts at x 1920, the screen's exclusive right edge, so it touches the screen
    // without sharing a column with it.
    EXPECT_EQ(capture_screen_rect(source, {1920, 0, 300, 200}).error(), error);
    EXPECT_TRUE(grabber.grabs.empty());
    EXPECT_EQ(bench.log(), "");
}

// Without an in-process grab (no X display), or when the grab fails, the tool takes the picture of the
// primary monitor; a window is then shifted by the monitor's corner and clipped to it.
TEST(CaptureSource, FallsBackToTheToolWhenTheGrabIsUnavailableOrFails) {
    auto raster = image::PngRaster::create(960, 1080, image::PngColor::rgb);
    for (std::uint32_t y = 0; y < 1080; ++y) {
        auto row = raster->row(y);
        for (std::uint32_t x = 0; x < 960; ++x) {
            // The tool's picture has its origin at the primary monitor's corner, so its column x
            // holds the screen's column 960 + x.
            const auto p = FakeGrabber::pixel(960 + x, y);
            std::copy(p.begin(), p.end(), row.begin() + x * 3);
        }
    }
    const auto screen = image::encode_png(std::move(*raster));
    testing::FakeToolBench bench;
    bench.install_tool("cat '" + bench.write_file("screen.png", screen->bytes()).string() + "' > \"$4\"");

    // The first pass has no layout, so no grab is tried; the second has a layout and a grab that
    // fails. Both must end at the tool.
    for (const bool unavailable : {true, false}) {
        SCOPED_TRACE(unavailable ? "no in-process grab" : "the grab fails");
        FakeGrabber grabber;
        grabber.screen_layout = kTwoMonitors;
        if (unavailable) grabber.screen_layout.reset();
        grabber.grab_fails = !unavailable;
        const CaptureSource source{.grabber = &grabber, .environment = bench.environment()};

        const auto full = capture_fullscreen(source);
        ASSERT_TRUE(full.has_value()) << full.error();
        EXPECT_TRUE(std::ranges::equal(*full, screen->bytes())) << "the tool's file as it wrote it";
        // The tool's file is RGB, yet the crop must come out as RGBA, like a region grabbed in
        // process.
        expect_screen_part(capture_region(source, {100, 50, 80, 60}), {1060, 50, 80, 60}, 4);
        // Without a layout the rectangle is measured from the tool picture's own corner, so these
        // expected pixels hold only when the layout is known.
        if (!unavailable) {
            // The monitor's corner is known: the window's screen rectangle is shifted by it.
            expect_screen_part(capture_screen_rect(source, {1101, 220, 300, 200}), {1101, 220, 300, 200}, 4);
            // The window spans x 800 to 1100, of which the tool's picture has only 960 to 1100,
            // 140 columns.
            expect_screen_part(capture_screen_rect(source, {800, 100, 300, 200}), {960, 100, 140, 200}, 4);
        }
    }
}

}  // namespace
}  // namespace capture
