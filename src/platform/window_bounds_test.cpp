/*
 * Checks the size and place functions against tables of requests with worked results, and the
 * bounding rectangle on its own. The monitors differ in height, so the rectangle around them
 * contains a strip that is on no screen; the place cases turn on that strip, on the outer edges
 * and on windows too large for one monitor.
 */
#include "platform/window_bounds.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace {

using platform::ScreenArea;
using platform::WindowPlace;
using platform::WindowSize;

// Two monitors side by side: 1920 x 1080 and 1280 x 1024 to its right.
constexpr ScreenArea two_monitors{0, 0, 3200, 1080};
constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(WindowBounds, SizesAreRoundedAndKeptWithinTheMonitors) {
    struct Case {
        double width, height;
        WindowSize expected;
    };
    // 340.4 rounds down and 51.6 up. 1e300 lies far outside int, so it shows that the value is
    // limited before it is converted.
    for (const auto& c : {Case{900, 650, {900, 650}}, Case{340.4, 51.6, {340, 52}}, Case{100000, 100000, {3200, 1080}},
                          Case{1, 1, {1, 1}}, Case{1e300, 5, {3200, 5}}}) {
        auto size = platform::window_size_within(c.width, c.height, two_monitors);
        // ASSERT rather than EXPECT, since reading the size from a result that holds an error is
        // undefined.
        ASSERT_TRUE(size) << c.width;
        EXPECT_EQ(size->width, c.expected.width);
        EXPECT_EQ(size->height, c.expected.height);
    }
}

TEST(WindowBounds, SizesThatAreNoLengthAreRefused) {
    // 0.5 would round to a valid 1, so its refusal shows that the limit is tested on the number as
    // asked.
    for (const auto& [width, height] : {std::pair{-5.0, 10.0}, std::pair{10.0, 0.0}, std::pair{0.5, 10.0},
                                        std::pair{inf, 10.0}, std::pair{10.0, -inf}, std::pair{nan, 10.0}}) {
        auto size = platform::window_size_within(width, height, two_monitors);
        ASSERT_FALSE(size) << width << " x " << height;
        EXPECT_EQ(size.error(), "a window size must be a finite positive number");
    }
}

TEST(WindowBounds, PlacesKeepTheWholeWindowOnTheMonitors) {
    // The same two monitors: below the smaller one, right of x = 1920, lies no screen.
    const std::vector<ScreenArea> monitors{{0, 0, 1920, 1080}, {1920, 0, 1280, 1024}};
    struct Case {
        const char* what;
        double x, y;
        WindowSize size;
        WindowPlace expected;
    };
    // The bottom case is clamped twice: (2500, 900) at 800 x 600 first becomes (2400, 480) within
    // 3200 x 1080, its lower corners at y = 1079 miss the 1024-high monitor, and y drops to 1024 -
    // 600 = 424. The corner case covers 120 x 60 points of the first monitor against 180 x 24 of
    // the second, so it goes to the first, at x = 1920 - 300. The spanning window fits no single
    // monitor and keeps its place in the rectangle.
    for (const auto& c : {
             Case{"on the first monitor", 100, 120, {300, 200}, {100, 120}},
             Case{"across both, every corner on a screen", 1800, 100, {300, 200}, {1800, 100}},
             Case{"past the top left", -50, -7, {300, 200}, {0, 0}},
             Case{"past the smaller one's bottom", 2500, 900, {800, 600}, {2400, 424}},
             Case{"where no monitor is", 2000, 1040, {100, 30}, {2000, 994}},
             Case{"a corner below the smaller one", 1800, 1000, {300, 60}, {1620, 1000}},
             Case{"far past the bottom right", 1e12, 1e12, {10, 10}, {3190, 1014}},
             Case{"spanning every monitor", 10, 10, {3200, 1080}, {0, 0}},
         }) {
        auto place = platform::window_place_within(c.x, c.y, c.size, monitors);
        ASSERT_TRUE(place) << c.what;
        EXPECT_EQ(place->x, c.expected.x) << c.what;
        EXPECT_EQ(place->y, c.expected.y) << c.what;
    }
    EXPECT_EQ(platform::window_place_within(nan, 0, {10, 10}, monitors).error(),
              "a window position must be a finite number");
    // The other coordinate is finite in both calls, so x and y are each shown to be checked.
    EXPECT_FALSE(platform::window_place_within(0, inf, {10, 10}, monitors));
}

TEST(WindowBounds, TheBoundingAreaHoldsEveryMonitor) {
    // The leftmost monitor comes second and the first one reaches furthest right and down, so the
    // edges must be gathered from both: 960 + 1280 = 2240 wide, and 800 high because 100 + 600 is
    // less.
    const std::vector<ScreenArea> monitors{{960, 0, 1280, 800}, {0, 100, 960, 600}};
    const ScreenArea all = platform::bounding_area(monitors);
    EXPECT_EQ(std::vector<int>({all.x, all.y, all.width, all.height}), std::vector<int>({0, 0, 2240, 800}));
}

}  // namespace
