// Windows prepared ahead of use: a hidden window with its page already loaded, put to use by the
// next window created on that page instead of building one then. The page of a spare waits for its
// use (window_await_use) and starts only then, with the address the window was opened with, so each
// use begins with a page nothing has touched. The next spare is made a moment after the use (or,
// for a window of which one at a time is open, after it has closed), so that preparing it never
// slows the window just opened.
//
// A spare may be kept drawn ahead (`keep_drawn`, the overlay): mapped where it will be shown, at the
// size it will have, but invisible, because a compositor draws it with no opacity and the pointer
// passes through its empty input shape. Mapping a screen-sized web view costs hundreds of
// milliseconds before its first frame (the web process sets up the drawing of a view that becomes
// visible, then the view and the compositor draw the whole screen), and a view kept drawn holds its
// render buffers all day. So the window is kept mapped with its view laid out at its size but not
// drawn, and shows the page's first look (first_look.h), a picture of the page taken as it waits:
// the use reveals the window at once, one frame of the compositor, and maps the view, whose own
// frame takes over from the picture when it comes. QUORVIX_SPARE_WINDOWS=drawn keeps the view drawn
// too, for the benchmarks to compare. Without a compositor the window would show as a black screen,
// so it is then kept hidden like the others.
//
// A spare may also be made for one use that is about to come (`expires_after`): the editor while a
// region is being selected, the dashboard while the pointer rests on its button. Its web process
// starts while the user is still on the way, it is not made again after its use, and it goes when
// the use does not come, so that nothing is held while the program waits all day.

#include <vector>

#include "first_look.h"
#include "json/json.h"
#include "shell_state.h"
#include "wayland_session.h"

namespace platform::linux_desktop {
namespace {

constexpr guint spare_refill_delay_ms = 1500;
// A spare drawn ahead is shown when its page says its first look is drawn, or this long after its
// use at the latest, so that a page that never says so still shows.
constexpr guint reveal_at_latest_ms = 500;
// A first look gives way to the page's own frame, or this long after the use at the latest.
constexpr guint first_look_at_latest_ms = 1000;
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

// A screen-sized view kept drawn holds its render buffers and frames all day: on a 2880 x 1800 screen
// the idle process tree measured several hundred MiB more than with the overlay kept hidden, far
// more than the program may take while it waits. So a spare's view is drawn ahead only when asked
// for (QUORVIX_SPARE_WINDOWS=drawn), which the capture benchmark compares with the default.
bool spares_are(std::string_view way) {
    const char* spares = g_getenv("QUORVIX_SPARE_WINDOWS");
    return spares != nullptr && std::string_view{spares} == way;
}

bool view_drawn_ahead() {
    return spares_are("drawn");
}

// The benchmarks compare with spares all kept hidden, as they once were (QUORVIX_SPARE_WINDOWS=hidden).
bool kept_hidden() {
    return spares_are("hidden");
}

// Whether a spare can wait mapped but unseen: an X compositor draws a window with the opacity its
// client gives it. A Wayland compositor takes no such word from a client (GTK's opacity does not
// reach it), so there the window would be seen, and in every picture of the screen.
bool can_conceal() {
    GdkScreen* screen = gdk_screen_get_default();
    return screen != nullptr && gdk_screen_is_composited(screen) && !toolkit_on_wayland();
}

// Lets the pointer pass through the window to whatever lies beneath, or takes it again.
void let_pointer_through(GtkWindow* window, bool through) {
    cairo_region_t* nothing = through ? cairo_region_create() : nullptr;
    gtk_widget_input_shape_combine_region(GTK_WIDGET(window), nothing);
    if (nothing != nullptr) cairo_region_destroy(nothing);
}

gboolean on_concealed_mapped(GtkWidget* widget, GdkEvent*, gpointer) {
    // An input shape given before the map does not hold once the window manager has taken the window
    // (openbox's frame took the clicks): it is given again now. A revealed window no longer hears this.
    let_pointer_through(GTK_WINDOW(widget), true);
    return FALSE;
}

// Invisible to the eye and to the pointer, yet mapped and drawn. A view not drawn ahead is laid out at
// the window's size, but not mapped (so not drawn) until the window's use.
void conceal(GtkWindow* window, WebKitWebView* view, bool with_view) {
    gtk_window_set_focus_on_map(window, FALSE);
    gtk_window_set_accept_focus(window, FALSE);
    // Beneath every other window while it waits: a compositor blends a transparent window into every
    // repaint of the screen it covers, except where an opaque window lies above it. The use raises it.
    gtk_window_set_keep_above(window, FALSE);
    gtk_window_set_keep_below(window, TRUE);
    gtk_widget_realize(GTK_WIDGET(window));
    gdk_window_set_opacity(gtk_widget_get_window(GTK_WIDGET(window)), 0.0);
    let_pointer_through(window, true);
    g_signal_connect(window, "map-event", G_CALLBACK(on_concealed_mapped), nullptr);
    if (with_view) {
        gtk_widget_show_all(GTK_WIDGET(window));
        return;
    }
    // The window maps its child without asking whether it may, so the view is shown only once the
    // window is mapped, told to stay unmapped.
    gtk_widget_show(GTK_WIDGET(window));
    gtk_widget_set_child_visible(GTK_WIDGET(view), FALSE);
    gtk_widget_show(GTK_WIDGET(view));
}

// The window has drawn itself once since its first look was dropped: it may be revealed now.
gboolean on_cleared_draw(GtkWidget* widget, cairo_t*, gpointer data) {
    auto* state = static_cast<GtkShell::State*>(data);
    g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(on_cleared_draw), data);
    if (ShellWindow* window = state->find_by_widget(widget)) {
        window->clearing_first_look = false;
        if (std::exchange(window->reveal_when_cleared, false)) state->reveal(*window);
    }
    return FALSE;
}

void on_composited_changed(GdkScreen*, gpointer data) {
    static_cast<GtkShell::State*>(data)->composited_changed();
}

struct RevealLater {
    GtkShell::State* state;
    GWeakRef window;
};

gboolean reveal_later(gpointer data) {
    auto* later = static_cast<RevealLater*>(data);
    if (GObject* window = static_cast<GObject*>(g_weak_ref_get(&later->window))) {
        if (ShellWindow* found = later->state->find_by_widget(GTK_WIDGET(window))) later->state->reveal(*found);
        g_object_unref(window);
    }
    return G_SOURCE_REMOVE;
}

void free_reveal_later(gpointer data) {
    auto* later = static_cast<RevealLater*>(data);
    g_weak_ref_clear(&later->window);
    delete later;
}

}  // namespace

std::string page_name_of(std::string_view page) {
    return std::string{page.substr(0, page.find_first_of("?#"))};
}

void GtkShell::State::prepare_spare(const WindowOptions& options, const SpareOptions& spare) {
    if (!spares_enabled) return;
    std::string name = page_name_of(options.page);
    spare_requests.insert_or_assign(name, SpareRequest{.options = options,
                                                       .refill_after_close = spare.one_at_a_time,
                                                       .keep_drawn = spare.keep_drawn && !kept_hidden(),
                                                       .expires_after = spare.expires_after});
    stop_expiry(name);
    if (spare.expires_after) {
        struct Expiry {
            State* state;
            std::string name;
        };
        spare_expiries[name] = g_timeout_add_full(
            G_PRIORITY_DEFAULT, static_cast<guint>(spare.expires_after->count()),
            [](gpointer data) -> gboolean {
                auto* expiry = static_cast<Expiry*>(data);
                expiry->state->spare_expiries.erase(expiry->name);
                expiry->state->expire_spare(expiry->name);
                return G_SOURCE_REMOVE;
            },
            new Expiry{this, name}, [](gpointer data) { delete static_cast<Expiry*>(data); });
    }
    if (spare.keep_drawn && composited_handler == 0) {
        if (GdkScreen* screen = gdk_screen_get_default())
            composited_handler =
                g_signal_connect(screen, "composited-changed", G_CALLBACK(on_composited_changed), this);
    }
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
    if (request->second.keep_drawn && can_conceal()) {
        const bool with_view = view_drawn_ahead();
        conceal(window.window, window.view, with_view);
        window.concealed = true;
        window.view_held_back = !with_view;
    } else {
        gtk_widget_show(GTK_WIDGET(window.view));
    }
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
    const std::string name = page_name_of(options.page);
    auto node = spares.extract(name);
    if (node.empty()) return false;
    // A spare made for this one use is not made again.
    if (auto request = spare_requests.find(name); request != spare_requests.end() && request->second.expires_after) {
        spare_requests.erase(request);
        stop_expiry(name);
    }
    ShellWindow& window = node.mapped();
    window.label = options.label;
    window.resizable = options.resizable;
    window.hide_on_close = options.hide_on_close;
    apply_window_options(window.window, options);
    // Concealed, it took no focus; in use it takes the keyboard at once, the pointer once revealed.
    if (window.concealed) gtk_window_set_accept_focus(window.window, TRUE);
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
        if (adopted.view_held_back) show_held_back_view(adopted, options);
        gtk_widget_show_all(GTK_WIDGET(adopted.window));
        if (options.focus) {
            bring_to_front(adopted.window);
            // Keys go to the page again, as they did in its last use.
            gtk_widget_grab_focus(GTK_WIDGET(adopted.view));
        }
    }
    if (adopted.concealed) {
        auto* later = new RevealLater{.state = this, .window = {}};
        g_weak_ref_init(&later->window, adopted.window);
        g_timeout_add_full(G_PRIORITY_DEFAULT, reveal_at_latest_ms, reveal_later, later, free_reveal_later);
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
    // The page is loaded and waits: this is the look its use begins with.
    if (auto request = spare_requests.find(window.spare_page);
        window.view_held_back && request != spare_requests.end() &&
        !has_first_look(window.window, request->second.options.page, request->second.options.width,
                        request->second.options.height)) {
        take_first_look(window.window, window.view, request->second.options.page);
    }
}

void GtkShell::State::show_held_back_view(ShellWindow& window, const WindowOptions& use) {
    window.view_held_back = false;
    if (has_first_look(window.window, use.page, use.width, use.height)) {
        // The window shows the look this use begins with: it is seen at once, before the view is
        // mapped, and the view's first frame takes over.
        reveal(window);
        gdk_display_flush(gtk_widget_get_display(GTK_WIDGET(window.window)));
        hand_over_first_look(window.window, first_look_at_latest_ms);
    } else {
        // Used with another address (another mode of the overlay) or at another size: the page shows
        // the window once it has drawn that use's look, and not before the window has drawn itself
        // without the picture it kept.
        if (drop_first_look(window.window)) {
            window.clearing_first_look = true;
            g_signal_connect_data(window.window, "draw", G_CALLBACK(on_cleared_draw), this, nullptr, G_CONNECT_AFTER);
        }
    }
    gtk_widget_set_child_visible(GTK_WIDGET(window.view), TRUE);
}

void GtkShell::State::reveal(ShellWindow& window) {
    // A window put to use without being shown has its view mapped when it is shown.
    if (window.view_held_back) show_held_back_view(window, WindowOptions{});
    if (!window.concealed) return;
    if (window.clearing_first_look) {
        window.reveal_when_cleared = true;
        return;
    }
    window.concealed = false;
    g_signal_handlers_disconnect_by_func(window.window, reinterpret_cast<gpointer>(on_concealed_mapped), nullptr);
    gdk_window_set_opacity(gtk_widget_get_window(GTK_WIDGET(window.window)), 1.0);
    let_pointer_through(window.window, false);
}

void GtkShell::State::composited_changed() {
    const bool concealable = can_conceal();
    // A window in use waits for nothing the screen can no longer give.
    for (auto& [label, window] : windows) {
        if (window.concealed && !concealable) reveal(window);
    }
    std::vector<GtkWidget*> unsuited;
    for (const auto& [name, window] : spares) {
        auto request = spare_requests.find(name);
        const bool kept_drawn = request != spare_requests.end() && request->second.keep_drawn && concealable;
        if (window.concealed != kept_drawn) unsuited.push_back(GTK_WIDGET(window.window));
    }
    for (GtkWidget* window : unsuited) gtk_widget_destroy(window);
    if (!unsuited.empty()) refill_spares_later();
}

void GtkShell::State::stop_expiry(const std::string& name) {
    auto running = spare_expiries.find(name);
    if (running == spare_expiries.end()) return;
    g_source_remove(running->second);
    spare_expiries.erase(running);
}

void GtkShell::State::expire_spare(const std::string& name) {
    auto request = spare_requests.find(name);
    if (request == spare_requests.end() || !request->second.expires_after) return;
    spare_requests.erase(request);
    if (auto spare = spares.find(name); spare != spares.end()) gtk_widget_destroy(GTK_WIDGET(spare->second.window));
}

void GtkShell::State::destroy_spares() {
    for (const auto& [name, source] : spare_expiries) g_source_remove(source);
    spare_expiries.clear();
    if (composited_handler != 0) {
        if (GdkScreen* screen = gdk_screen_get_default()) g_signal_handler_disconnect(screen, composited_handler);
        composited_handler = 0;
    }
    spare_requests.clear();
    while (!spares.empty()) gtk_widget_destroy(GTK_WIDGET(spares.begin()->second.window));
}

}  // namespace platform::linux_desktop
