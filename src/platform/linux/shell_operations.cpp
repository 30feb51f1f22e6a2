// The shell facilities our pages call: windows by label, the primary monitor, broadcast events,
// dialogs and opening addresses in the user's browser. Arguments arrive as one JSON object; a window
// operation without a `label` acts on the caller's own window.

#include <gio/gio.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "dialogs_gtk.h"
#include "json/json.h"
#include "platform/linux/shell_argument_check.h"
#include "platform/window_bounds.h"
#include "shell_arguments.h"
#include "shell_state.h"
#include "wayland_session.h"
#include "window_off_screen.h"

namespace platform::linux_desktop {
namespace {

using platform::ScreenArea;
using platform::WindowSize;

struct Operation {
    ShellCall& call;
    const ShellArguments& args;

    void ok(std::string json_text) const { call.reply(true, std::move(json_text)); }
    void fail(std::string_view message) const { call.reply(false, json::quote(message)); }

    // The window named by `label`, or the caller's; answers the failure itself when there is none.
    ShellWindow* window() const {
        std::string label = args.string("label").value_or(call.caller);
        ShellWindow* found = call.state.find(label);
        if (!found) fail("window not found: " + label);
        return found;
    }
};

using Handler = void (*)(const Operation&);

int scale_of(GtkWindow* window) {
    return gtk_widget_get_scale_factor(GTK_WIDGET(window));
}

// Every monitor, in the logical points windows are placed in. Without a monitor to measure, one far
// above any real screen still keeps sizes sane.
std::vector<ScreenArea> monitor_areas() {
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

// A window's size and place as the page asked, kept within the monitors; numbers that are no size
// or place are refused.
std::expected<WindowOptions, std::string> window_options_from(const ShellArguments& args) {
    WindowOptions options;
    options.label = args.string("label").value_or("");
    options.page = args.string("url").value_or("");
    options.title = args.string("title").value_or("");
    const std::vector<ScreenArea> monitors = monitor_areas();
    const ScreenArea area = platform::bounding_area(monitors);
    auto size = window_size_within(args.number("width").value_or(800), args.number("height").value_or(600), area);
    if (!size) return std::unexpected(size.error());
    options.width = size->width;
    options.height = size->height;
    const auto x = args.number("x");
    const auto y = args.number("y");
    if (x || y) {
        auto place = window_place_within(x.value_or(area.x), y.value_or(area.y), *size, monitors);
        if (!place) return std::unexpected(place.error());
        if (x) options.x = place->x;
        if (y) options.y = place->y;
    }
    options.center = args.boolean("center").value_or(false);
    options.resizable = args.boolean("resizable").value_or(true);
    options.decorations = args.boolean("decorations").value_or(true);
    options.transparent = args.boolean("transparent").value_or(false);
    options.always_on_top = args.boolean("alwaysOnTop").value_or(false);
    options.skip_taskbar = args.boolean("skipTaskbar").value_or(false);
    options.visible = args.boolean("visible").value_or(true);
    options.focus = args.boolean("focus").value_or(true);
    options.own_web_process = args.boolean("ownWebProcess").value_or(false);
    return options;
}

// Pages are addressed relative to our origin ("index.html?captureId=…"); nothing else may be opened
// in a window of ours.
bool is_page_address(std::string_view page) {
    return !page.empty() && page.find("://") == std::string_view::npos && !page.starts_with("/") &&
           page.find("..") == std::string_view::npos;
}

void window_create(const Operation& op) {
    auto decoded = window_options_from(op.args);
    if (!decoded) return op.fail(decoded.error());
    WindowOptions& options = *decoded;
    if (options.label.empty()) return op.fail("a window needs a label");
    if (!is_page_address(options.page)) return op.fail("a window can only show a page of the program");
    auto created = op.call.state.shell->create_window(options);
    if (!created) return op.fail(created.error());
    op.ok("null");
}

// Prepares a hidden window on a page, to be put to use by the next window created on that page.
// With `oneAtATime` the next one is prepared only once the used one has closed; with `keepDrawn` it
// is kept drawn ahead where a compositor can hide it, and its page shows it (window_show).
void window_prepare(const Operation& op) {
    auto decoded = window_options_from(op.args);
    if (!decoded) return op.fail(decoded.error());
    WindowOptions& options = *decoded;
    if (!is_page_address(options.page)) return op.fail("a window can only show a page of the program");
    options.visible = false;
    op.call.state.prepare_spare(options, op.args.boolean("oneAtATime").value_or(false),
                                op.args.boolean("keepDrawn").value_or(false));
    op.ok("null");
}

// Answers the address the caller's window was put to use with: at once when it is in use, when it
// is put to use for a spare. Null for a window opened the ordinary way.
void window_await_use(const Operation& op) {
    ShellWindow* caller = op.call.caller_view ? op.call.state.find_by_view(op.call.caller_view) : nullptr;
    if (!caller) return op.fail("window not found: " + op.call.caller);
    op.call.state.await_use(*caller, op.call.reply);
}

void window_exists(const Operation& op) {
    op.ok(op.call.state.find(op.args.string("label").value_or("")) ? "true" : "false");
}

void window_current(const Operation& op) {
    op.ok(json::quote(op.call.caller));
}

void window_list(const Operation& op) {
    json::Value::Array labels;
    for (const auto& [label, window] : op.call.state.windows) labels.emplace_back(label);
    op.ok(json::write(json::Value{std::move(labels)}));
}

void window_show(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        op.call.state.reveal(*w);
        gtk_widget_show_all(GTK_WIDGET(w->window));
        op.ok("null");
    }
}

void window_hide(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        gtk_widget_hide(GTK_WIDGET(w->window));
        op.ok("null");
    }
}

// Answers once the window is really off the screen (see hide_until_off_screen), at most `withinMs`
// (200 unless given, 1000 at most) after the call: a capture that follows shows what lay beneath it.
void window_hide_off_screen(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        const double within = std::clamp(op.args.number("withinMs").value_or(200), 0.0, 1000.0);
        hide_until_off_screen(w->window, std::chrono::milliseconds(std::lround(within)),
                              [reply = op.call.reply] { reply(true, "null"); });
    }
}

void window_focus(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        bring_to_front(w->window);
        op.ok("null");
    }
}

void window_close(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        // Answer first: closing the caller's own window destroys the page that waits for the answer.
        op.ok("null");
        if (op.call.state.close(*w) == CloseOutcome::Destroy) gtk_widget_destroy(GTK_WIDGET(w->window));
    }
}

void window_is_visible(const Operation& op) {
    if (ShellWindow* w = op.window()) op.ok(gtk_widget_get_visible(GTK_WIDGET(w->window)) ? "true" : "false");
}

void window_center(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        GdkRectangle area{};
        GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(w->window));
        GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
        if (!monitor) monitor = gdk_display_get_monitor(display, 0);
        if (monitor) gdk_monitor_get_workarea(monitor, &area);
        int width = 0;
        int height = 0;
        gtk_window_get_size(w->window, &width, &height);
        gtk_window_move(w->window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
        op.ok("null");
    }
}

void window_set_size(const Operation& op) {
    auto width = op.args.number("width");
    auto height = op.args.number("height");
    if (!width || !height) return op.fail("a size needs a positive width and height");
    auto size = window_size_within(*width, *height, platform::bounding_area(monitor_areas()));
    if (!size) return op.fail(size.error());
    if (ShellWindow* w = op.window()) {
        if (!w->resizable) {
            GdkGeometry geometry{};
            geometry.min_width = geometry.max_width = size->width;
            geometry.min_height = geometry.max_height = size->height;
            gtk_window_set_geometry_hints(w->window, nullptr, &geometry,
                                          GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
        }
        ShellWindow::AskedSize asked{size->width, size->height};
        gtk_window_get_size(w->window, &asked.width_then, &asked.height_then);
        w->asked_size = asked;
        gtk_window_resize(w->window, size->width, size->height);
        op.ok("null");
    }
}

void window_set_position(const Operation& op) {
    auto x = op.args.number("x");
    auto y = op.args.number("y");
    if (!x || !y) return op.fail("a position needs x and y");
    if (ShellWindow* w = op.window()) {
        WindowSize size{};
        gtk_window_get_size(w->window, &size.width, &size.height);
        // A resize still on its way (the window keeps the size it had when asked): a bar shrinking
        // at the bottom of the screen must not be lifted by the height it is about to lose.
        if (const auto& asked = w->asked_size) {
            if (size.width == asked->width_then && size.height == asked->height_then)
                size = WindowSize{asked->width, asked->height};
            else
                w->asked_size.reset();
        }
        auto place = window_place_within(*x, *y, size, monitor_areas());
        if (!place) return op.fail(place.error());
        gtk_window_move(w->window, place->x, place->y);
        op.ok("null");
    }
}

void window_set_always_on_top(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        gtk_window_set_keep_above(w->window, op.args.boolean("value").value_or(true) ? TRUE : FALSE);
        op.ok("null");
    }
}

void window_set_visible_on_all_workspaces(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        if (op.args.boolean("value").value_or(true)) {
            gtk_window_stick(w->window);
        } else {
            gtk_window_unstick(w->window);
        }
        op.ok("null");
    }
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

// Hands a move of the window to the window manager, as a press on a title bar does: a page has no
// drag regions of its own, so it asks for this when the primary button goes down on its header. The
// move starts only while that button is still held: a release that came before the request would
// leave the window manager moving the window with no press to end it. Answers whether it started.
void window_start_move_drag(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        GtkWidget* widget = GTK_WIDGET(w->window);
        GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(widget));
        GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
        if (!pointer || !gtk_widget_get_visible(widget)) return op.ok("false");
        int x = 0;
        int y = 0;
        GdkModifierType buttons{};
        gdk_window_get_device_position(gdk_screen_get_root_window(gtk_widget_get_screen(widget)), pointer, &x, &y,
                                       &buttons);
        if ((buttons & GDK_BUTTON1_MASK) == 0) return op.ok("false");
        gtk_window_begin_move_drag(w->window, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
        if (w->view) release_primary_button(w->view, pointer, x, y);
        op.ok("true");
    }
}

// "wayland" where the compositor alone places windows and the screen is read through the portal.
void desktop_session(const Operation& op) {
    op.ok(toolkit_on_wayland() ? "\"wayland\"" : "\"x11\"");
}

// Positions and sizes read back are in device pixels, as the monitor's are.
void window_outer_position(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        int x = 0;
        int y = 0;
        gtk_window_get_position(w->window, &x, &y);
        int scale = scale_of(w->window);
        op.ok(json::write(json::Value::Object{{"x", x * scale}, {"y", y * scale}}));
    }
}

void window_inner_size(const Operation& op) {
    if (ShellWindow* w = op.window()) {
        int width = 0;
        int height = 0;
        gtk_window_get_size(w->window, &width, &height);
        int scale = scale_of(w->window);
        op.ok(json::write(json::Value::Object{{"width", width * scale}, {"height", height * scale}}));
    }
}

void monitor_primary(const Operation& op) {
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display ? gdk_display_get_primary_monitor(display) : nullptr;
    if (!monitor && display && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (!monitor) return op.ok("null");
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    int scale = gdk_monitor_get_scale_factor(monitor);
    op.ok(json::write(json::Value::Object{{"x", area.x * scale},
                                          {"y", area.y * scale},
                                          {"width", area.width * scale},
                                          {"height", area.height * scale},
                                          {"scaleFactor", scale}}));
}

// Events are broadcast with their payload as written: a capture's bytes (megabytes of JSON) pass
// through validated but never turned into values.
void event_emit(ShellCall& call) {
    auto members = json::split_object(call.body.empty() ? std::string_view{"{}"} : call.body);
    if (!members) return call.reply(false, json::quote("The arguments of event_emit must be a JSON object"));
    const json::RawMember* event = json::find_member(*members, "event");
    auto name = event ? json::parse(event->value) : std::expected<json::Value, std::string>{};
    if (!name || !name->is_string() || name->as_string().empty()) {
        return call.reply(false, json::quote("an event needs a name"));
    }
    const json::RawMember* payload = json::find_member(*members, "payload");
    call.state.shell->broadcast(name->as_string(), payload ? payload->value : std::string_view{"null"});
    call.reply(true, "null");
}

void opener_open_url(const Operation& op) {
    auto url = op.args.string("url");
    if (!url) return op.fail("an address is needed");
    std::string_view address{*url};
    if (!(address.starts_with("http://") || address.starts_with("https://") || address.starts_with("mailto:") ||
          address.starts_with("tel:"))) {
        return op.fail("only web, mail and telephone addresses can be opened");
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url->c_str(), nullptr, &error)) {
        std::string message = error ? error->message : "no application can open the address";
        g_clear_error(&error);
        return op.fail(message);
    }
    op.ok("null");
}

GtkWindow* dialog_parent(const Operation& op) {
    ShellWindow* caller = op.call.state.find(op.call.caller);
    return caller && gtk_widget_get_visible(GTK_WIDGET(caller->window)) ? caller->window : nullptr;
}

DialogReply reply_later(const Operation& op) {
    return [reply = op.call.reply](std::string json_text) { reply(true, std::move(json_text)); };
}

void dialog_open(const Operation& op) {
    show_open_dialog(dialog_parent(op), op.args, reply_later(op));
}
void dialog_save(const Operation& op) {
    show_save_dialog(dialog_parent(op), op.args, reply_later(op));
}
void dialog_message(const Operation& op) {
    show_message_box(dialog_parent(op), op.args, reply_later(op));
}

const std::unordered_map<std::string_view, Handler>& operations() {
    static const std::unordered_map<std::string_view, Handler> table{
        {"window_create", window_create},
        {"window_prepare", window_prepare},
        {"window_await_use", window_await_use},
        {"window_exists", window_exists},
        {"window_current", window_current},
        {"window_list", window_list},
        {"window_show", window_show},
        {"window_hide", window_hide},
        {"window_hide_off_screen", window_hide_off_screen},
        {"window_focus", window_focus},
        {"window_close", window_close},
        {"window_is_visible", window_is_visible},
        {"window_center", window_center},
        {"window_set_size", window_set_size},
        {"window_set_position", window_set_position},
        {"window_set_always_on_top", window_set_always_on_top},
        {"window_set_visible_on_all_workspaces", window_set_visible_on_all_workspaces},
        {"window_start_move_drag", window_start_move_drag},
        {"window_outer_position", window_outer_position},
        {"window_inner_size", window_inner_size},
        {"monitor_primary", monitor_primary},
        {"desktop_session", desktop_session},
        {"opener_open_url", opener_open_url},
        {"dialog_open", dialog_open},
        {"dialog_save", dialog_save},
        {"dialog_message", dialog_message},
    };
    return table;
}

}  // namespace

void run_shell_operation(ShellCall call) {
    if (call.operation == "event_emit") return event_emit(call);
    auto handler = operations().find(call.operation);
    if (handler == operations().end()) {
        call.reply(false, json::quote("Unknown shell operation " + std::string{call.operation}));
        return;
    }
    auto parsed = json::parse(call.body.empty() ? std::string_view{"{}"} : call.body);
    if (!parsed || !parsed->is_object()) {
        call.reply(false, json::quote("The arguments of " + std::string{call.operation} + " must be a JSON object"));
        return;
    }
    if (auto checked = check_shell_arguments(call.operation, *parsed); !checked) {
        call.reply(false, json::quote(checked.error()));
        return;
    }
    ShellArguments args{*parsed};
    handler->second(Operation{call, args});
}

}  // namespace platform::linux_desktop
