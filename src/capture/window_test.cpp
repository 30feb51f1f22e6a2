/*
 * Checks the choice of a window on plain lists first, then the whole capture path with a fake
 * window list and a fake capture tool. The tool either must not run, which its log shows, or
 * copies a prepared picture whose pixel values tell their own position, so a wrong crop shows up
 * as a wrong number.
 */
#include "capture/window.h"

#include <gtest/gtest.h>

#include "image/decode.h"
#include "image/png_encoder.h"
#include "testing/fake_tool.h"
#include "testing/fake_window_list.h"

namespace capture::window {
namespace {

using platform::WindowListEntry;

// Owner and rectangle are the same for each entry, so only the title and the minimized flag can
// decide a case.
WindowListEntry entry(std::string title, bool minimized = false) {
    return {.title = std::move(title), .owner = "app", .x = 1, .y = 2, .width = 3, .height = 4, .minimized = minimized};
}

TEST(ChooseActiveWindow, TakesTheFrontmostTitledVisibleWindowThatIsNotOurs) {
    struct Case {
        const char* what;
        std::vector<WindowListEntry> windows;
        std::optional<std::string> chosen;
    };
    const Case cases[] = {
        {"the front window", {entry("Editor"), entry("Terminal")}, "Editor"},
        {"skips untitled windows such as the overlay", {entry(""), entry("Terminal")}, "Terminal"},
        {"skips our own windows", {entry("Quorvix"), entry("Quorvix — Annotate"), entry("Mail")}, "Mail"},
        {"the name anywhere in the title", {entry("Notes about Quorvix Vidirir"), entry("Mail")}, "Mail"},
        {"the name is matched with its case", {entry("quorvix notes"), entry("Mail")}, "quorvix notes"},
        {"skips minimized windows", {entry("Editor", true), entry("Terminal")}, "Terminal"},
        {"only ours and untitled", {entry("Quorvix"), entry(""), entry("Quorvix Preferences")}, std::nullopt},
        {"an empty list", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto chosen = choose_active_window(c.windows);
        EXPECT_EQ(chosen ? std::optional(chosen->title) : std::nullopt, c.chosen) << c.what;
    }
}

TEST(CaptureActiveWindow, ListFailuresAndAnEmptyChoiceHaveTheirTexts) {
    testing::FakeToolBench bench;
    testing::FakeWindowList windows;
    windows.windows = std::unexpected(std::string("no window manager"));
    EXPECT_EQ(capture_active_window(windows, {.environment = bench.environment()}).error(),
              "Failed to list windows: no window manager");
    windows.windows = std::vector{entry("Quorvix"), entry("")};
    EXPECT_EQ(capture_active_window(windows, {.environment = bench.environment()}).error(), "No active window found");
    EXPECT_EQ(bench.log(), "") << "no capture is taken";
}

TEST(CaptureActiveWindow, CropsTheChosenWindowFromTheScreen) {
    auto raster = image::PngRaster::create(10, 8, image::PngColor::rgb);
    for (std::uint32_t y = 0; y < 8; ++y) {
        auto row = raster->row(y);
        // Each pixel has three bytes, so `i / 3` is its column and all three channels hold y * 10
        // + x; the largest, 79, fits a byte.
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<std::uint8_t>(y * 10 + i / 3);
    }
    const auto screen = image::encode_png(std::move(*raster));
    testing::FakeToolBench bench;
    // The fake tool writes the prepared screen to the path in its fourth argument.
    bench.install_tool("cat '" + bench.write_file("screen.png", screen->bytes()).string() + "' > \"$4\"");
    testing::FakeWindowList windows;
    // The front entry covers the whole screen but is skipped for its title. The second spans x -2
    // to 1 and y 5 to 13, of which columns 0 and 1 and rows 5 to 7 exist.
    windows.windows = std::vector<WindowListEntry>{
        {.title = "Quorvix", .x = 0, .y = 0, .width = 10, .height = 8},
        {.title = "Terminal", .x = -2, .y = 5, .width = 4, .height = 9},
    };

    const auto png = capture_active_window(windows, {.environment = bench.environment()});
    ASSERT_TRUE(png.has_value()) << png.error();
    const auto decoded = image::decode_image(*png);
    ASSERT_TRUE(decoded.has_value());
    // The part on the screen: from x = 0 with the two columns left of the window's width, and the height
    // clipped at the bottom edge.
    ASSERT_EQ(decoded->width, 2u);
    ASSERT_EQ(decoded->height, 3u);
    EXPECT_EQ(decoded->pixels[0], 50);
    // Row 2, column 1 of a two pixel wide RGBA picture starts at byte 20; on the screen that is x
    // = 1, y = 7, hence 71.
    EXPECT_EQ(decoded->pixels[(2 * 2 + 1) * 4], 71);
}

}  // namespace
}  // namespace capture::window
