/*
 * Goes through GTK's toplevel windows to the first whose direct child is a web view on the label's
 * page, and returns that window's visible flag.
 */
#include "tray_window_visibility.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell_state.h"

namespace platform::linux_desktop {

std::expected<bool, std::string> page_window_visible(std::string_view label) {
    const std::string page = std::string(page_origin) + "/" + std::string(label) + ".html";
    GList* toplevels = gtk_window_list_toplevels();
    std::expected<bool, std::string> visible = std::unexpected("no window shows " + page);
    for (GList* node = toplevels; node != nullptr; node = node->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(node->data));
        if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) continue;
        const char* uri = webkit_web_view_get_uri(WEBKIT_WEB_VIEW(child));
        const std::string_view shown = uri != nullptr ? uri : "";
        // The prefix alone is not enough: "toolbar.html?x=1" matches, "toolbar.html5" does not.
        // The size is compared first so that the index stays in range.
        const bool same_page = shown.starts_with(page) &&
                               (shown.size() == page.size() || shown[page.size()] == '?' || shown[page.size()] == '#');
        if (same_page) {
            visible = gtk_widget_get_visible(GTK_WIDGET(node->data)) != FALSE;
            break;
        }
    }
    g_list_free(toplevels);
    return visible;
}

}  // namespace platform::linux_desktop
