/*
 * Compares the rectangle asked for with each monitor's geometry and makes the window full screen
 * on the first that matches.
 */
#include "wayland_windows.h"

#include <gdk/gdkwayland.h>

namespace platform::linux_desktop {

void fit_window_to_wayland(GtkWindow* window, const WindowOptions& options) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    if (!GDK_IS_WAYLAND_DISPLAY(display) || options.decorations || options.resizable || !options.x || !options.y)
        return;
    for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
        GdkRectangle area{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &area);
        // The match is exact: 1920x1079 at the origin of a 1920x1080 monitor leaves the window as
        // it was.
        if (area.x == *options.x && area.y == *options.y && area.width == options.width &&
            area.height == options.height) {
            gtk_window_fullscreen_on_monitor(window, gtk_window_get_screen(window), i);
            return;
        }
    }
}

}  // namespace platform::linux_desktop
