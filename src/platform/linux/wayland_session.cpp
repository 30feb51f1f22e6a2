/*
 * Compares environment variables for the answer needed before GTK starts, and checks the type of
 * the default display afterwards.
 */
#include "wayland_session.h"

#include <gdk/gdk.h>
#include <gdk/gdkwayland.h>

#include <string_view>

namespace platform::linux_desktop {

bool wayland_session_from_environment() {
    const char* display = g_getenv("WAYLAND_DISPLAY");
    if (display == nullptr || *display == '\0') return false;
    const char* backends = g_getenv("GDK_BACKEND");
    if (backends == nullptr || *backends == '\0') return true;
    // "x11,wayland" gives "x11", so false. Without a comma, find() returns npos and the whole text
    // is kept.
    const std::string_view first = std::string_view(backends).substr(0, std::string_view(backends).find(','));
    return first == "wayland" || first == "*";
}

bool toolkit_on_wayland() {
    GdkDisplay* display = gdk_display_get_default();
    return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
}

}  // namespace platform::linux_desktop
