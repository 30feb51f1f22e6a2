#include "window_off_screen.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>
#include <gdk/gdkx.h>

#include <memory>
#include <string>

namespace platform::linux_desktop {
namespace {

// The window as the screen shows it: its ancestor just below the root, which is the window manager's
// frame when it reparents the window, else the window itself.
Window top_level_of(Display* display, Window window) {
    for (;;) {
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned count = 0;
        if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return window;
        if (children != nullptr) XFree(children);
        if (parent == None || parent == root) return window;
        window = parent;
    }
}

// Whether a compositing manager holds the screen's _NET_WM_CM_Sn selection, as the desktop
// specifications ask of it.
bool composited(Display* display, int screen) {
    const std::string name = "_NET_WM_CM_S" + std::to_string(screen);
    return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != None;
}

// Without a compositor nothing says at once when the screen shows what the hidden window covered:
// each window beneath repaints its uncovered part on its own Expose, in its own time (the server paints
// only the backgrounds it was given), and a grab before that shows the hidden window's last picture
// there (the overlay's black). Every such paint is damage on the root window, so the screen counts as
// drawn once the damage since the unmap has covered all of the window's place.
struct Wait {
    GdkDisplay* gdk_display = nullptr;
    Display* display = nullptr;
    Window top_level = None;
    long top_level_mask = 0;
    XRectangle area{};  // where the window was, in root coordinates
    bool compositor = false;
    int damage_event_base = 0;
    Damage damage = None;
    bool unmapped = false;
    cairo_region_t* unpainted = nullptr;  // without a compositor: the place not yet repainted since the unmap
    guint timeout = 0;
    std::function<void()> done;

    void finish() {
        gdk_window_remove_filter(nullptr, &Wait::filter, this);
        if (timeout != 0) g_source_remove(timeout);
        if (unpainted != nullptr) cairo_region_destroy(unpainted);
        gdk_x11_display_error_trap_push(gdk_display);
        if (damage != None) XDamageDestroy(display, damage);
        // The frame is usually destroyed by now; the trap takes the error if so.
        XSelectInput(display, top_level, top_level_mask);
        gdk_x11_display_error_trap_pop_ignored(gdk_display);
        auto callback = std::move(done);
        delete this;
        callback();
    }

    [[nodiscard]] bool overlaps(const XDamageNotifyEvent& event) const {
        const XRectangle& r = event.area;
        return r.x < area.x + area.width && area.x < r.x + r.width && r.y < area.y + area.height &&
               area.y < r.y + r.height;
    }

    // Sees every event of the connection before GDK does. Both kinds come in the order the server made
    // them, so a paint seen after the unmap was made after it.
    static GdkFilterReturn filter(GdkXEvent* native, GdkEvent*, gpointer data) {
        auto* wait = static_cast<Wait*>(data);
        const auto* event = static_cast<const XEvent*>(native);
        if (event->type == UnmapNotify && event->xunmap.window == wait->top_level) {
            wait->unmapped = true;
            // Without the Damage extension there is nothing more to wait for.
            if (!wait->compositor && wait->damage == None) wait->finish();
        } else if (wait->damage != None && event->type == wait->damage_event_base + XDamageNotify) {
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(*event);
            if (damage.damage != wait->damage) return GDK_FILTER_CONTINUE;
            if (wait->unmapped && wait->overlaps(damage)) {
                if (wait->compositor) {
                    wait->finish();
                } else {
                    const cairo_rectangle_int_t painted{damage.area.x, damage.area.y, damage.area.width,
                                                        damage.area.height};
                    cairo_region_subtract_rectangle(wait->unpainted, &painted);
                    if (cairo_region_is_empty(wait->unpainted)) wait->finish();
                }
            }
            return GDK_FILTER_REMOVE;  // ours alone
        }
        return GDK_FILTER_CONTINUE;
    }
};

}  // namespace

void hide_until_off_screen(GtkWindow* window, std::chrono::milliseconds limit, std::function<void()> done) {
    GtkWidget* widget = GTK_WIDGET(window);
    GdkWindow* gdk_window = gtk_widget_get_window(widget);
    GdkDisplay* gdk_display = gtk_widget_get_display(widget);
    if (!gtk_widget_get_mapped(widget) || gdk_window == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
        gtk_widget_hide(widget);
        done();
        return;
    }

    auto wait = std::make_unique<Wait>();
    wait->gdk_display = gdk_display;
    wait->display = GDK_DISPLAY_XDISPLAY(gdk_display);
    wait->done = std::move(done);
    Display* display = wait->display;
    gdk_x11_display_error_trap_push(gdk_display);
    wait->top_level = top_level_of(display, GDK_WINDOW_XID(gdk_window));
    XWindowAttributes attributes{};
    const bool known = XGetWindowAttributes(display, wait->top_level, &attributes) != 0;
    if (known) {
        int x = 0;
        int y = 0;
        Window child = None;
        XTranslateCoordinates(display, wait->top_level, attributes.root, 0, 0, &x, &y, &child);
        wait->area = {static_cast<short>(x), static_cast<short>(y), static_cast<unsigned short>(attributes.width),
                      static_cast<unsigned short>(attributes.height)};
        wait->top_level_mask = attributes.your_event_mask;
        XSelectInput(display, wait->top_level, attributes.your_event_mask | StructureNotifyMask);
        wait->compositor = composited(display, XScreenNumberOfScreen(attributes.screen));
        int damage_error_base = 0;
        if (XDamageQueryExtension(display, &wait->damage_event_base, &damage_error_base)) {
            wait->damage = XDamageCreate(display, attributes.root, XDamageReportRawRectangles);
            if (!wait->compositor) {
                // Only the part of the place on the screen is ever repainted.
                Screen* screen = attributes.screen;
                const cairo_rectangle_int_t place{x, y, attributes.width, attributes.height};
                const cairo_rectangle_int_t whole{0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
                wait->unpainted = cairo_region_create_rectangle(&place);
                cairo_region_intersect_rectangle(wait->unpainted, &whole);
            }
        }
    }
    const bool refused = gdk_x11_display_error_trap_pop(gdk_display) != 0;
    if (!known || refused) {
        // Nothing to watch: hide and answer after the longest wait.
        gtk_widget_hide(widget);
        wait->unmapped = true;
        wait->compositor = true;
    }

    Wait* waiting = wait.release();
    gdk_window_add_filter(nullptr, &Wait::filter, waiting);
    waiting->timeout = g_timeout_add(
        static_cast<guint>(limit.count()),
        [](gpointer data) -> gboolean {
            auto* wait = static_cast<Wait*>(data);
            wait->timeout = 0;
            wait->finish();
            return G_SOURCE_REMOVE;
        },
        waiting);
    if (known && !refused) gtk_widget_hide(widget);
    XFlush(display);
}

}  // namespace platform::linux_desktop
