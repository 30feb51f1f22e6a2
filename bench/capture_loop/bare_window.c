/* The baseline of the overlay's latency: a bare GTK window, realized ahead and hidden, that an already
 * running process shows on the same key press and hides again 3 s later (a loaded compositor may take
 * longer than half a second to paint it; it lies in a corner no capture of the benchmark touches).
 * The press is seen as an XInput2 raw event on a connection of its own, which announces XInput 2.2:
 * from 2.1 on, raw events reach every client that asked for them even while another client (the
 * program under test) holds a grab on the key. The toolkit's own connection may have announced
 * another version, which cannot be changed there.
 *   bare_window KEYNAME X Y */
#include <X11/extensions/XInput2.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>

static GtkWidget *window;
static Display *listener;
static int key_code;
static int xi_opcode;

static gboolean hide_again(gpointer data) {
    (void)data;
    gtk_widget_hide(window);
    return G_SOURCE_REMOVE;
}

static gboolean on_listener_readable(GIOChannel *channel, GIOCondition condition, gpointer data) {
    (void)channel;
    (void)condition;
    (void)data;
    while (XPending(listener) > 0) {
        XEvent event;
        XNextEvent(listener, &event);
        XGenericEventCookie *cookie = &event.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != xi_opcode || !XGetEventData(listener, cookie)) continue;
        const XIRawEvent *raw = cookie->data;
        if (cookie->evtype == XI_RawKeyPress && raw->detail == key_code && !gtk_widget_get_visible(window)) {
            gtk_widget_show_all(window);
            g_timeout_add(3000, hide_again, NULL);
        }
        XFreeEventData(listener, cookie);
    }
    return G_SOURCE_CONTINUE;
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    if (argc < 4) return 2;
    listener = XOpenDisplay(NULL);
    if (!listener) return 1;
    int event, error, major = 2, minor = 2;
    if (!XQueryExtension(listener, "XInputExtension", &xi_opcode, &event, &error)) return 1;
    if (XIQueryVersion(listener, &major, &minor) != Success) return 1;
    key_code = XKeysymToKeycode(listener, XStringToKeysym(argv[1]));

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
    XISelectEvents(listener, DefaultRootWindow(listener), &mask, 1);
    XFlush(listener);
    GIOChannel *channel = g_io_channel_unix_new(ConnectionNumber(listener));
    g_io_add_watch(channel, G_IO_IN, on_listener_readable, NULL);
    g_print("ready\n");
    fflush(stdout);
    gtk_main();
    return 0;
}
