#pragma once

#include <gtk/gtk.h>

#include "platform/shell.h"

namespace platform::linux_desktop {

// A Wayland compositor places windows itself: a program cannot move its windows nor keep them above
// others. A window asked to cover one whole monitor without a frame (the region overlay) is made full
// screen on that monitor there, which every compositor shows on top at the monitor's origin. Nothing
// changes elsewhere, or on an X11 display.
void fit_window_to_wayland(GtkWindow* window, const WindowOptions& options);

}  // namespace platform::linux_desktop
