#include "gtk_shell_operations.h"

#include <gio/gio.h>

#include "dialogs_gtk.h"
#include "shell_state.h"
#include "wayland_session.h"
#include "window_off_screen.h"

namespace platform::linux_desktop {
namespace {

int scale_of(GtkWindow* window) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

// The window of a page that calls: one in use, or a spare waiting for its use.
ShellWindow* window_or_spare(GtkShell::State& state, std::string_view label) {
    if (ShellWindow* window = state.find(label)) return window;
    for (auto& [page, spare] : state.spares) {
        if (spare.label == label) return &spare;
    }
    return nullptr;
}

// Dialogs are modal over the caller's window while it is shown; over nothing otherwise.
GtkWindow* dialog_parent(GtkShell::State& state, std::string_view caller) {
    ShellWindow* window = state.find(caller);
    return window && gtk_widget_get_visible(GTK_WIDGET(window->window)) ? window->window : nullptr;
}

// The window manager takes the pointer for a move, so the web view never sees the button come up and
// would take the page's next press for a second one while the first is still down, and drop it. It
// is told that the button is up, at the place where the move began.
void release_primary_button(WebKitWebView* view, GdkDevice* pointer, int root_x, int root_y) {
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(view));
    if (!target) return;
    int origin_x = 0;
    int origin_y = 0;
    gdk_window_get_origin(target, &origin_x, &origin_y);
    GdkEvent* release = gdk_event_new(GDK_BUTTON_RELEASE);
    release->button.window = GDK_WINDOW(g_object_ref(target));
    release->button.send_event = TRUE;
    release->button.time = GDK_CURRENT_TIME;
    release->button.x = root_x - origin_x;
    release->button.y = root_y - origin_y;
    release->button.x_root = root_x;
    release->button.y_root = root_y;
    release->button.state = GDK_BUTTON1_MASK;
    release->button.button = GDK_BUTTON_PRIMARY;
    gdk_event_set_device(release, pointer);
    gtk_main_do_event(release);
    gdk_event_free(release);
}

}  // namespace

// Without a monitor to measure, one far above any real screen still keeps sizes sane.
std::vector<ScreenArea> GtkShellOperations::monitor_areas() const {
    GdkDisplay* display = gdk_display_get_default();
    const int count = display ? gdk_display_get_n_monitors(display) : 0;
    std::vector<ScreenArea> monitors;
    for (int i = 0; i < count; ++i) {
        GdkRectangle geometry{};
        gdk_monitor_get_geometry(gdk_display_get_monitor(display, i), &geometry);
        if (geometry.width > 0 && geometry.height > 0)
            monitors.push_back(ScreenArea{geometry.x, geometry.y, geometry.width, geometry.height});
    }
    if (monitors.empty()) monitors.push_back(ScreenArea{0, 0, 16384, 16384});
    return monitors;
}

std::optional<MonitorInfo> GtkShellOperations::primary_monitor() const {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return std::nullopt;
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    return MonitorInfo{.x = area.x * scale,
                       .y = area.y * scale,
                       .width = area.width * scale,
                       .height = area.height * scale,
                       .scale_factor = scale};
}

DesktopSession GtkShellOperations::desktop_session() const {
    return toolkit_on_wayland() ? DesktopSession::Wayland : DesktopSession::X11;
}

std::expected<void, std::string> GtkShellOperations::create_window(const WindowOptions& options) {
    return m_state.shell->create_window(options);
}

void GtkShellOperations::prepare_window(const WindowOptions& options, const SpareOptions& spare) {
    m_state.prepare_spare(options, spare);
}

bool GtkShellOperations::await_use(std::string_view caller, ShellReply answer) {
    ShellWindow* window = window_or_spare(m_state, caller);
    if (!window) return false;
    m_state.await_use(*window, std::move(answer));
    return true;
}

bool GtkShellOperations::window_exists(std::string_view label) const {
    return m_state.find(label) != nullptr;
}

std::vector<std::string> GtkShellOperations::window_labels() const {
    std::vector<std::string> labels;
    for (const auto& [label, window] : m_state.windows) labels.push_back(label);
    return labels;
}

bool GtkShellOperations::window_visible(std::string_view label) const {
    const ShellWindow* w = m_state.find(label);
    return w && gtk_widget_get_visible(GTK_WIDGET(w->window));
}

void GtkShellOperations::show_window(std::string_view label) {
    if (ShellWindow* w = m_state.find(label)) {
        m_state.reveal(*w);
        gtk_widget_show_all(GTK_WIDGET(w->window));
    }
}

void GtkShellOperations::hide_window(std::string_view label) {
    if (ShellWindow* w = m_state.find(label)) gtk_widget_hide(GTK_WIDGET(w->window));
}

void GtkShellOperations::hide_window_off_screen(std::string_view label, std::chrono::milliseconds within,
                                                std::function<void()> hidden) {
    if (ShellWindow* w = m_state.find(label)) hide_until_off_screen(w->window, within, std::move(hidden));
}

void GtkShellOperations::focus_window(std::string_view label) {
    if (ShellWindow* w = m_state.find(label)) bring_to_front(w->window);
}

void GtkShellOperations::close_window(std::string_view label) {
    ShellWindow* w = m_state.find(label);
    if (w && m_state.close(*w) == CloseOutcome::Destroy) gtk_widget_destroy(GTK_WIDGET(w->window));
}

void GtkShellOperations::center_window(std::string_view label) {
    ShellWindow* w = m_state.find(label);
    if (!w) return;
    GdkRectangle area{};
    GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &area);
    int width = 0;
    int height = 0;
    gtk_window_get_size(w->window, &width, &height);
    gtk_window_move(w->window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

void GtkShellOperations::resize_window(std::string_view label, WindowSize size) {
    ShellWindow* w = m_state.find(label);
    if (!w) return;
    if (!w->resizable) {
        GdkGeometry geometry{};
        geometry.min_width = geometry.max_width = size.width;
        geometry.min_height = geometry.max_height = size.height;
        gtk_window_set_geometry_hints(w->window, nullptr, &geometry,
                                      GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
    }
    ShellWindow::AskedSize asked{size.width, size.height};
    gtk_window_get_size(w->window, &asked.width_then, &asked.height_then);
    w->asked_size = asked;
    gtk_window_resize(w->window, size.width, size.height);
}

std::expected<void, std::string> GtkShellOperations::move_window(std::string_view label, double x, double y) {
    ShellWindow* w = m_state.find(label);
    if (!w) return {};
    WindowSize size{};
    gtk_window_get_size(w->window, &size.width, &size.height);
    // A resize still on its way (the window keeps the size it had when asked): a bar shrinking at the
    // bottom of the screen must not be lifted by the height it is about to lose.
    if (const auto& asked = w->asked_size) {
        if (size.width == asked->width_then && size.height == asked->height_then)
            size = WindowSize{asked->width, asked->height};
        else
            w->asked_size.reset();
    }
    auto place = window_place_within(x, y, size, monitor_areas());
    if (!place) return std::unexpected(place.error());
    gtk_window_move(w->window, place->x, place->y);
    return {};
}

void GtkShellOperations::set_always_on_top(std::string_view label, bool on_top) {
    if (ShellWindow* w = m_state.find(label)) gtk_window_set_keep_above(w->window, on_top ? TRUE : FALSE);
}

void GtkShellOperations::set_on_all_workspaces(std::string_view label, bool on_all) {
    ShellWindow* w = m_state.find(label);
    if (!w) return;
    if (on_all) {
        gtk_window_stick(w->window);
    } else {
        gtk_window_unstick(w->window);
    }
}

// As a press on a title bar does: a page has no drag regions of its own, so it asks for this when
// the primary button goes down on its header. The move starts only while that button is still held:
// a release that came before the request would leave the window manager moving the window with no
// press to end it.
bool GtkShellOperations::start_move_drag(std::string_view label) {
    ShellWindow* w = m_state.find(label);
    if (!w) return false;
    GtkWidget* widget = GTK_WIDGET(w->window);
    GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
    GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
    if (!pointer || !gtk_widget_get_visible(widget)) return false;
    int x = 0;
    int y = 0;
    GdkModifierType buttons{};
    gdk_window_get_device_position(gdk_screen_get_root_window(gtk_widget_get_screen(widget)), pointer, &x, &y,
                                   &buttons);
    if ((buttons & GDK_BUTTON1_MASK) == 0) return false;
    gtk_window_begin_move_drag(w->window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
    if (w->view) release_primary_button(w->view, pointer, x, y);
    return true;
}

// Read back in device pixels, as the monitor's are.
WindowPlace GtkShellOperations::window_position(std::string_view label) const {
    const ShellWindow* w = m_state.find(label);
    if (!w) return {};
    WindowPlace place{};
    gtk_window_get_position(w->window, &place.x, &place.y);
    const int scale = scale_of(w->window);
    return WindowPlace{place.x * scale, place.y * scale};
}

WindowSize GtkShellOperations::window_inner_size(std::string_view label) const {
    const ShellWindow* w = m_state.find(label);
    if (!w) return {};
    WindowSize size{};
    gtk_window_get_size(w->window, &size.width, &size.height);
    const int scale = scale_of(w->window);
    return WindowSize{size.width * scale, size.height * scale};
}

std::expected<void, std::string> GtkShellOperations::open_url(const std::string& address) {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "no application can open the address";
        g_clear_error(&error);
        return std::unexpected(std::move(message));
    }
    return {};
}

void GtkShellOperations::show_open_dialog(std::string_view caller, const OpenDialogOptions& options,
                                          std::function<void(std::optional<std::vector<std::string>> paths)> chosen) {
    linux_desktop::show_open_dialog(dialog_parent(m_state, caller), options, std::move(chosen));
}

void GtkShellOperations::show_save_dialog(std::string_view caller, const SaveDialogOptions& options,
                                          std::function<void(std::optional<std::string> path)> chosen) {
    linux_desktop::show_save_dialog(dialog_parent(m_state, caller), options, std::move(chosen));
}

void GtkShellOperations::show_message_box(std::string_view caller, const MessageBoxOptions& options,
                                          std::function<void(std::optional<std::string> button)> pressed) {
    linux_desktop::show_message_box(dialog_parent(m_state, caller), options, std::move(pressed));
}

void GtkShellOperations::broadcast(std::string_view event, std::string_view payload_json) {
    m_state.shell->broadcast(event, payload_json);
}

}  // namespace platform::linux_desktop
