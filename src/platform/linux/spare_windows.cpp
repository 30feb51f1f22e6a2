// Windows prepared ahead of use: a hidden window with its page already loaded, put to use by the
// next window created on that page instead of building one then. The page of a spare waits for its
// use (window_await_use) and starts only then, with the address the window was opened with, so each
// use begins with a page nothing has touched. The next spare is made a moment after the use (or,
// for a window of which one at a time is open, after it has closed), so that preparing it never
// slows the window just opened.

#include "json/json.h"
#include "shell_state.h"

namespace platform::linux_desktop {
namespace {

constexpr guint spare_refill_delay_ms = 1500;
constexpr std::string_view spare_label_prefix = "spare:";

std::string use_reply(std::string_view page) {
    return "{\"url\":" + json::quote(page) + "}";
}

// Centred on the primary monitor's work area: a window shown again is not placed by the toolkit.
void centre(GtkWindow* window, int width, int height) {
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return;
    GdkRectangle area{};
    gdk_monitor_get_workarea(monitor, &area);
    gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

}  // namespace

std::string page_name_of(std::string_view page) {
    return std::string{page.substr(0, page.find_first_of("?#"))};
}

void GtkShell::State::prepare_spare(const WindowOptions& options, bool refill_after_close) {
    if (!spares_enabled) return;
    std::string name = page_name_of(options.page);
    spare_requests.insert_or_assign(name, SpareRequest{.options = options, .refill_after_close = refill_after_close});
    build_spare(name);
}

void GtkShell::State::build_spare(const std::string& name) {
    auto request = spare_requests.find(name);
    if (request == spare_requests.end() || spares.contains(name)) return;
    // One at a time: the next is made when the one in use has closed.
    for (const auto& [label, window] : windows) {
        if (window.refill_after_close && window.spare_page == name) return;
    }
    WindowOptions options = request->second.options;
    options.label = std::string{spare_label_prefix} + name;
    ShellWindow window = build_window(options);
    window.spare_page = name;
    window.refill_after_close = request->second.refill_after_close;
    std::string uri = std::string{page_origin} + "/" + std::string{spare_page_prefix} + options.page;
    webkit_web_view_load_uri(window.view, uri.c_str());
    gtk_widget_show(GTK_WIDGET(window.view));
    spares.emplace(name, std::move(window));
}

void GtkShell::State::refill_spares_later() {
    if (spare_refill_source) return;
    spare_refill_source = g_timeout_add(
        spare_refill_delay_ms,
        [](gpointer data) -> gboolean {
            auto* state = static_cast<GtkShell::State*>(data);
            state->spare_refill_source = 0;
            for (const auto& [name, request] : state->spare_requests) state->build_spare(name);
            return G_SOURCE_REMOVE;
        },
        this);
}

bool GtkShell::State::adopt_spare(const WindowOptions& options) {
    auto node = spares.extract(page_name_of(options.page));
    if (node.empty()) return false;
    ShellWindow& window = node.mapped();
    window.label = options.label;
    window.resizable = options.resizable;
    window.hide_on_close = options.hide_on_close;
    apply_window_options(window.window, options);
    gtk_window_resize(window.window, options.width, options.height);
    if (options.x && options.y) {
        gtk_window_move(window.window, *options.x, *options.y);
    } else if (options.center) {
        centre(window.window, options.width, options.height);
    }
    if (ShellReply waiting = std::exchange(window.awaiting_use, nullptr)) {
        waiting(true, use_reply(options.page));
    } else {
        window.handed_page = options.page;
    }
    node.key() = options.label;
    ShellWindow& adopted = windows.insert(std::move(node)).position->second;
    if (options.visible) {
        gtk_widget_show_all(GTK_WIDGET(adopted.window));
        if (options.focus) {
            bring_to_front(adopted.window);
            // Keys go to the page again, as they did in its last use.
            gtk_widget_grab_focus(GTK_WIDGET(adopted.view));
        }
    }
    if (!adopted.refill_after_close) refill_spares_later();
    return true;
}

void GtkShell::State::await_use(ShellWindow& window, ShellReply reply) {
    if (window.handed_page) {
        reply(true, use_reply(*std::exchange(window.handed_page, std::nullopt)));
        return;
    }
    auto spare = spares.find(window.spare_page);
    if (spare == spares.end() || &spare->second != &window) {
        // A window opened the ordinary way: its page address is its use.
        reply(true, "null");
        return;
    }
    if (ShellReply older = std::exchange(window.awaiting_use, std::move(reply))) {
        older(false, json::quote("a newer request waits for the window's use"));
    }
}

void GtkShell::State::destroy_spares() {
    spare_requests.clear();
    while (!spares.empty()) gtk_widget_destroy(GTK_WIDGET(spares.begin()->second.window));
}

}  // namespace platform::linux_desktop
