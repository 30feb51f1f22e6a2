/*
 * Runs a table of monitor lists and root areas through the function that picks the area to
 * capture, and compares each result with the expected rectangle. Choosing a monitor, clipping it
 * and falling back to the whole root all go through the same loop, with the case's text naming the
 * one that failed.
 */
#include "monitor_area.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace screencapture {

// GoogleTest finds this by argument-dependent lookup, so it stays outside the unnamed namespace; a
// failure then prints 1920x1080+0+0.
void PrintTo(const Area& area, std::ostream* out) {
    *out << area.width << "x" << area.height << "+" << area.x << "+" << area.y;
}

namespace {

TEST(PrimaryMonitorArea, IsThePrimaryMonitorClippedToTheRootOrElseTheWholeRoot) {
    const Area wide{0, 0, 3840, 1080};
    const Area left{0, 0, 1920, 1080};
    const Area right{1920, 0, 1920, 1080};
    struct Case {
        const char* what;
        Area root;
        std::vector<Monitor> monitors;
        Area expected;
    };
    // Clipping keeps the part inside the root: 3000x800 at 2000,500 leaves 3840 - 2000 = 1840 by
    // 1080 - 500 = 580. In the last case x + width is 4294966000, so a far edge computed in a
    // 32-bit int would overflow.
    const Case cases[] = {
        {"one monitor", left, {{left, true}}, left},
        {"the primary on the right, listed second", wide, {{left, false}, {right, true}}, right},
        {"a primary away from the origin",
         Area{0, 0, 2000, 1500},
         {{Area{0, 0, 640, 480}, false}, {Area{700, 300, 641, 479}, true}},
         Area{700, 300, 641, 479}},
        {"no primary flagged: the first", wide, {{right, false}, {left, false}}, right},
        {"two flagged primary: the first of them", wide, {{left, false}, {right, true}, {left, true}}, right},
        {"no monitor at all", wide, {}, wide},
        {"a monitor reaching past the root", wide, {{Area{2000, 500, 3000, 800}, true}}, Area{2000, 500, 1840, 580}},
        {"a monitor starting before the root", wide, {{Area{-100, -20, 300, 200}, true}}, Area{0, 0, 200, 180}},
        {"a monitor wholly outside the root", wide, {{Area{3840, 0, 1920, 1080}, true}}, wide},
        {"a monitor of no size", wide, {{Area{10, 10, 0, 1080}, true}}, wide},
        {"a primary without outputs is passed over", wide, {{right, true, Outputs::none}, {left, false}}, left},
        {"only monitors without outputs", wide, {{left, true, Outputs::none}, {right, false, Outputs::none}}, wide},
        {"far edges beyond an int", wide, {{Area{2147483000, 0, 2147483000, 1080}, true}}, wide},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(primary_monitor_area(c.monitors, c.root), c.expected) << c.what;
    }
}

}  // namespace
}  // namespace screencapture
