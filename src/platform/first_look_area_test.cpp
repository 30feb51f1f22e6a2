/*
 * Runs find_look_area on small pictures built in memory, first those with nothing visible, then a
 * table of pictures with the expected rectangle and probe point.
 */
#include "platform/first_look_area.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A transparent picture of `width` x `height` with rows of `stride` words, and pixels set in it.
struct Picture {
    int width, height, stride;
    std::vector<std::uint32_t> pixels;

    Picture(int w, int h, int s) : width(w), height(h), stride(s), pixels(static_cast<std::size_t>(s * h), 0) {}
    // The index uses the stride, so an x past the width lands in the row's padding: with a stride
    // of 10, (9, 1) is word 19. Returning the picture itself lets calls be chained.
    Picture& set(int x, int y, std::uint32_t argb) {
        pixels[static_cast<std::size_t>(y * stride + x)] = argb;
        return *this;
    }
    [[nodiscard]] std::optional<platform::LookArea> area() const {
        return platform::find_look_area(pixels, width, height, stride);
    }
};

TEST(FirstLookArea, AFullyTransparentPictureHasNoLook) {
    EXPECT_FALSE(Picture(8, 4, 8).area());
    // Colour without alpha is nothing the compositor would show; the padding past the width is not read.
    EXPECT_FALSE(Picture(8, 4, 10).set(3, 2, 0x00ffffff).set(9, 1, 0xff000000).area());
    // With no rows the scan never starts, and the empty pixel list is not touched.
    EXPECT_FALSE(Picture(0, 0, 0).area());
}

TEST(FirstLookArea, TheAreaHoldsEveryVisiblePixelAndTheProbeTheMostOpaque) {
    struct Case {
        const char* what;
        Picture picture;
        platform::LookArea expected;
    };
    // In the label case the visible columns run from 2 to 7 and the rows from 1 to 4, hence 6 by 4
    // at (2, 1). The probe is the white pixel at (4, 3), whose alpha ff beats the b3 around it.
    const Case cases[] = {
        {"one pixel", Picture(8, 4, 8).set(5, 2, 0x80000000), {5, 2, 1, 1, 5, 2}},
        {"a label with white text on 70 % black",
         Picture(10, 6, 12).set(2, 1, 0xb3000000).set(7, 1, 0xb3000000).set(4, 3, 0xffffffff).set(2, 4, 0xb3000000),
         {2, 1, 6, 4, 4, 3}},
        {"equally opaque pixels: the first row by row",
         Picture(6, 6, 6).set(4, 1, 0xff0000ff).set(1, 3, 0xff00ff00),
         {1, 1, 4, 3, 4, 1}},
        {"the corners of the picture",
         Picture(5, 3, 5).set(0, 0, 0x01000000).set(4, 2, 0x02000000),
         {0, 0, 5, 3, 4, 2}},
    };
    for (const auto& c : cases) {
        auto area = c.picture.area();
        // Ends the test when there is no area, since the lines below dereference it.
        ASSERT_TRUE(area) << c.what;
        EXPECT_EQ(area->x, c.expected.x) << c.what;
        EXPECT_EQ(area->y, c.expected.y) << c.what;
        EXPECT_EQ(area->width, c.expected.width) << c.what;
        EXPECT_EQ(area->height, c.expected.height) << c.what;
        EXPECT_EQ(area->probe_x, c.expected.probe_x) << c.what;
        EXPECT_EQ(area->probe_y, c.expected.probe_y) << c.what;
    }
}

}  // namespace
