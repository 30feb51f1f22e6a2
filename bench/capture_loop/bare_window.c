/* The baseline of the overlay's latency: a bare GTK window, realized ahead and hidden, that an already
 * running process shows on the same key press (seen as an XInput2 raw event, which reaches every
 * client whatever grabs the key) and hides again half a second later.
 *   bare_window KEYNAME X Y */
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static GtkWidget *window;
static int key_code;
static int xi_opcode;

static gboolean hide_again(gpointer data) {
    (void)data;
    gtk_widget_hide(window);
    return G_SOURCE_REMOVE;
}

static GdkFilterReturn on_event(GdkXEvent *native, GdkEvent *event, gpointer data) {
    (void)event;
    (void)data;
    XEvent *xevent = native;
    if (xevent->type != GenericEvent || xevent->xcookie.extension != xi_opcode) return GDK_FILTER_CONTINUE;
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    if (!XGetEventData(display, &xevent->xcookie)) return GDK_FILTER_CONTINUE;
    XIRawEvent *raw = xevent->xcookie.data;
    if (xevent->xcookie.evtype == XI_RawKeyPress && raw->detail == key_code && !gtk_widget_get_visible(window)) {
        gtk_widget_show_all(window);
        g_timeout_add(500, hide_again, NULL);
    }
    XFreeEventData(display, &xevent->xcookie);
    return GDK_FILTER_CONTINUE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) return 2;
    Display *display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
    int event, error;
    if (!XQueryExtension(display, "XInputExtension", &xi_opcode, &event, &error)) return 1;
    /* GTK has announced its XInput2 version on this connection already; asking again for an older
     * one is an error. */
    key_code = XKeysymToKeycode(display, XStringToKeysym(argv[1]));

    window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
    gtk_window_set_keep_above(GTK_WINDOW(window), TRUE);
    gtk_window_set_focus_on_map(GTK_WINDOW(window), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(window), 160, 100);
    gtk_window_move(GTK_WINDOW(window), atoi(argv[2]), atoi(argv[3]));
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, "window { background: #ff00ff; }", -1, NULL);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    gtk_widget_realize(window);

    unsigned char mask_bits[XIMaskLen(XI_LASTEVENT)] = {0};
    XISetMask(mask_bits, XI_RawKeyPress);
    XIEventMask mask = {.deviceid = XIAllMasterDevices, .mask_len = sizeof mask_bits, .mask = mask_bits};
    XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    gdk_window_add_filter(NULL, on_event, NULL);
    g_print("ready\n");
    fflush(stdout);
    gtk_main();
    return 0;
}
