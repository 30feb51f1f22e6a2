/*
 * Runs the environment check over a table of variable pairs, setting or unsetting both variables
 * for each case so that nothing carries over from the case before or from the shell.
 */
#include "wayland_session.h"

#include <glib.h>
#include <gtest/gtest.h>

namespace platform::linux_desktop {
namespace {

TEST(WaylandSession, IsTheToolkitsChoiceFromTheEnvironment) {
    // Unset (nullptr) and empty ("") are separate cases, because g_getenv returns null for one and
    // an empty string for the other.
    struct Case {
        const char* wayland_display;  // nullptr: unset
        const char* gdk_backend;
        bool wayland;
    } cases[] = {
        {nullptr, nullptr, false},   {"", nullptr, false},           {"wayland-0", nullptr, true},
        {"wayland-0", "", true},     {"wayland-0", "wayland", true}, {"wayland-0", "wayland,x11", true},
        {"wayland-0", "*", true},    {"wayland-0", "x11", false},    {"wayland-0", "x11,wayland", false},
        {nullptr, "wayland", false},
    };
    for (const auto& c : cases) {
        // All cases share one EXPECT line, so the trace names the pair that failed.
        SCOPED_TRACE(std::string(c.wayland_display ? c.wayland_display : "(unset)") + " / " +
                     (c.gdk_backend ? c.gdk_backend : "(unset)"));
        if (c.wayland_display) {
            g_setenv("WAYLAND_DISPLAY", c.wayland_display, TRUE);
        } else {
            g_unsetenv("WAYLAND_DISPLAY");
        }
        if (c.gdk_backend) {
            g_setenv("GDK_BACKEND", c.gdk_backend, TRUE);
        } else {
            g_unsetenv("GDK_BACKEND");
        }
        EXPECT_EQ(wayland_session_from_environment(), c.wayland);
    }
}

}  // namespace
}  // namespace platform::linux_desktop
