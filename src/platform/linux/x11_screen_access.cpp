/*
 * Tells the session type from GDK's default display, then tests access on X11 by actually reading
 * the pixel at the root's top left corner.
 */
#include "x11_screen_access.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkwayland.h>
#include <gdk/gdkx.h>

namespace platform::linux_desktop {

ScreenAccessState X11ScreenAccess::request_screen_capture_access() {
    GdkDisplay* display = gdk_display_get_default();
    if (display && GDK_IS_WAYLAND_DISPLAY(display)) return ScreenAccessState::WaylandSession;
    if (!display || !GDK_IS_X11_DISPLAY(display)) return ScreenAccessState::RefusedByDisplay;
    Display* xdisplay = GDK_DISPLAY_XDISPLAY(display);
    // With the trap a refused XGetImage returns null; without it GDK's error handler would end the
    // program.
    gdk_x11_display_error_trap_push(display);
    XImage* pixel = XGetImage(xdisplay, DefaultRootWindow(xdisplay), 0, 0, 1, 1, AllPlanes, ZPixmap);
    gdk_x11_display_error_trap_pop_ignored(display);
    if (!pixel) return ScreenAccessState::RefusedByDisplay;
    XDestroyImage(pixel);
    return ScreenAccessState::Granted;
}

}  // namespace platform::linux_desktop
