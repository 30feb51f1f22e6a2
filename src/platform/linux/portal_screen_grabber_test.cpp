/*
 * Checks the cutting of a rectangle out of a picture, without a portal or a display. The pictures
 * are synthetic and each pixel carries its own coordinates, so the colours found in a cut tell
 * which part of the picture it came from.
 */
#include "portal_screen_grabber.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform::linux_desktop {
namespace {

// Each pixel says where it is: red = x, green = y, blue = 7, alpha = 255.
image::RgbaImage numbered_picture(std::uint32_t width, std::uint32_t height) {
    // Coordinates are stored in 8 bits, so they identify a pixel only in pictures of at most 256
    // by 256; the largest here is 80 by 60.
    image::RgbaImage picture{.width = width, .height = height};
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            picture.pixels.insert(picture.pixels.end(),
                                  {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7, 255});
        }
    }
    return picture;
}

// One cut: the picture's size in pixels, the screen and rectangle in points, then the expected
// size and origin of the cut in the picture's pixels.
struct CutCase {
    const char* what;
    std::uint32_t picture_width;
    std::uint32_t picture_height;
    ScreenRect screen;
    ScreenRect rect;
    std::uint32_t width;  // of the cut
    std::uint32_t height;
    std::uint8_t first_x;  // the picture pixel at the cut's top-left corner
    std::uint8_t first_y;
};

// In the HiDPI case the edges 5 and 15 become 10 and 30, and 6 and 10 become 12 and 20, hence 20x8
// from (10, 12). In the clipped case the right edge 55 stops at 40 and the bottom edge 45 at 30,
// which leaves 5x5.
TEST(CutFromPicture, TakesTheRectangleInThePicturesPixels) {
    const CutCase cases[] = {
        {"the whole screen", 40, 30, {.width = 40, .height = 30}, {.width = 40, .height = 30}, 40, 30, 0, 0},
        {"a region", 40, 30, {.width = 40, .height = 30}, {.x = 5, .y = 6, .width = 10, .height = 4}, 10, 4, 5, 6},
        {"a screen whose origin is not 0",
         40,
         30,
         {.x = -20, .y = 10, .width = 40, .height = 30},
         {.x = -10, .y = 12, .width = 3, .height = 3},
         3,
         3,
         10,
         2},
        {"a rectangle reaching past the edge is clipped",
         40,
         30,
         {.width = 40, .height = 30},
         {.x = 35, .y = 25, .width = 20, .height = 20},
         5,
         5,
         35,
         25},
        {"a picture of twice the points (HiDPI) is cut at double size",
         80,
         60,
         {.width = 40, .height = 30},
         {.x = 5, .y = 6, .width = 10, .height = 4},
         20,
         8,
         10,
         12},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto picture = numbered_picture(c.picture_width, c.picture_height);
        for (auto color : {image::PngColor::rgb, image::PngColor::rgba}) {
            auto cut = cut_from_picture(picture, c.screen, c.rect, color);
            ASSERT_TRUE(cut.has_value()) << cut.error();
            EXPECT_EQ(cut->width(), c.width);
            EXPECT_EQ(cut->height(), c.height);
            const auto row = cut->row(0);
            EXPECT_EQ(row[0], c.first_x);
            EXPECT_EQ(row[1], c.first_y);
            EXPECT_EQ(row[2], 7);
            const auto last = cut->row(c.height - 1);
            // Checking the far corner as well as the first pixel catches a wrong row stride or
            // channel step, which the top-left pixel alone would not show.
            const std::size_t at = (c.width - 1) * cut->channels();
            EXPECT_EQ(last[at], static_cast<std::uint8_t>(c.first_x + c.width - 1));
            EXPECT_EQ(last[at + 1], static_cast<std::uint8_t>(c.first_y + c.height - 1));
            if (color == image::PngColor::rgba) {
                EXPECT_EQ(row[3], 255);
            }
        }
    }
}

// The first two rectangles lie right and left of the picture and clamp to an empty span; the third
// has no width to begin with.
TEST(CutFromPicture, RefusesWhatThePictureDoesNotShow) {
    const auto picture = numbered_picture(40, 30);
    const ScreenRect screen{.width = 40, .height = 30};
    for (const ScreenRect& rect : {ScreenRect{.x = 40, .y = 0, .width = 10, .height = 10},
                                   ScreenRect{.x = -50, .y = 0, .width = 10, .height = 10},
                                   ScreenRect{.x = 5, .y = 5, .width = 0, .height = 10}}) {
        auto cut = cut_from_picture(picture, screen, rect, image::PngColor::rgb);
        ASSERT_FALSE(cut.has_value());
        EXPECT_EQ(cut.error(), "the screenshot does not show the area");
    }
    // A screen of size 0 has to be refused before scaling, which divides by the screen's size.
    EXPECT_FALSE(cut_from_picture(picture, ScreenRect{}, screen, image::PngColor::rgb).has_value());
}

}  // namespace
}  // namespace platform::linux_desktop
