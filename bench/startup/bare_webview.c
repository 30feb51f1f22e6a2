/* The floor for start-up and memory: a bare GTK window with one WebKit view showing a tiny page. Prints
 * the wall clock (microseconds since 1970) when the page has finished loading, then exits, or with
 * --stay keeps running (for its memory to be read). */
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

static gboolean stay;

static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
    (void)view;
    (void)data;
    if (event != WEBKIT_LOAD_FINISHED) return;
    g_print("%" G_GINT64_FORMAT "\n", g_get_real_time());
    if (!stay) gtk_main_quit();
}

int main(int argc, char **argv) {
    gtk_init(&argc, &argv);
    stay = argc > 1 && g_str_equal(argv[1], "--stay");
    GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 340, 52);
    GtkWidget *view = webkit_web_view_new();
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), NULL);
    gtk_container_add(GTK_CONTAINER(window), view);
    webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), "<!doctype html><title>t</title><p>tiny</p>", "about:blank");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
