/*
 * Turns a page's named shell request into calls on ShellOperations and answers through the
 * request's reply function. A request is parsed, checked for argument types and handed to the
 * function its name maps to; event_emit branches off earlier and works on the raw JSON text.
 * Handlers read arguments with defaults, validate them, act, then reply with JSON. Dialogs, hiding
 * off the screen and awaiting use answer later, from callbacks that hold their own copy of the
 * reply or were handed it.
 */
#include "platform/shell_operation_router.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <utility>

#include "json/json.h"
#include "platform/shell_argument_check.h"
#include "platform/shell_arguments.h"

namespace platform {
namespace {

// Bundles what a handler needs for one request. It holds references to locals of
// run_shell_operation, so a callback that runs later must copy what it needs, as the dialogs do
// with `reply`, and not capture the Call.
struct Call {
    ShellOperations& operations;
    const ShellRequest& request;
    const ShellArguments& args;

    void ok(const json::Value& result) const { request.reply(true, json::write(result)); }
    // The message is quoted because a failure's body must be JSON as well: a JSON string.
    void fail(std::string_view message) const { request.reply(false, json::quote(message)); }

    // The window named by `label`, or the caller's; answers the failure itself when there is none.
    std::optional<std::string> window() const {
        // Without a label the operation applies to the window that sent the request, so a page can
        // act on its own window without knowing its name.
        std::string label = args.string("label").value_or(request.caller);
        if (operations.window_exists(label)) return label;
        fail("window not found: " + label);
        return std::nullopt;
    }
};

using Handler = void (*)(const Call&);

// A window's size and place as the page asked, kept within the monitors; numbers that are no size
// or place are refused.
std::expected<WindowOptions, std::string> window_options_from(const ShellArguments& args,
                                                              const std::vector<ScreenArea>& monitors) {
    // Missing texts become empty strings here and are judged by the callers: window_create refuses
    // an empty label, window_prepare accepts one. hide_on_close is not read from the arguments and
    // keeps its default, false.
    WindowOptions options;
    options.label = args.string("label").value_or("");
    options.page = args.string("url").value_or("");
    options.title = args.string("title").value_or("");
    const ScreenArea area = bounding_area(monitors);
    // The size is settled before the place, because the place check needs the final size and not
    // the one asked for.
    auto size = window_size_within(args.number("width").value_or(800), args.number("height").value_or(600), area);
    if (!size) return std::unexpected(size.error());
    options.width = size->width;
    options.height = size->height;
    const auto x = args.number("x");
    const auto y = args.number("y");
    // With only one coordinate given, the other is filled from the bounding area so that the place
    // can be checked as a pair, but only the given one is stored. For x = 100 without y, options.x
    // is set and options.y stays empty.
    if (x || y) {
        auto place = window_place_within(x.value_or(area.x), y.value_or(area.y), *size, monitors);
        if (!place) return std::unexpected(place.error());
        if (x) options.x = place->x;
        if (y) options.y = place->y;
    }
    // The fallbacks repeat the member defaults of WindowOptions; change both together.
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

// Every check comes before create_window, so a refused request leaves no window behind. A bad size
// or place is reported before a missing label.
void window_create(const Call& call) {
    auto options = window_options_from(call.args, call.operations.monitor_areas());
    if (!options) return call.fail(options.error());
    if (options->label.empty()) return call.fail("a window needs a label");
    if (!is_page_address(options->page)) return call.fail("a window can only show a page of the program");
    auto created = call.operations.create_window(*options);
    if (!created) return call.fail(created.error());
    call.ok(nullptr);
}

void window_prepare(const Call& call) {
    auto options = window_options_from(call.args, call.operations.monitor_areas());
    if (!options) return call.fail(options.error());
    if (!is_page_address(options->page)) return call.fail("a window can only show a page of the program");
    // Set after the arguments were read, so "visible": true from the page has no effect on a spare
    // window.
    options->visible = false;
    // Without expiresAfterMs the spare keeps the default expiry of SpareOptions. A given value is
    // clamped before it is rounded, so a huge number cannot overflow lround: -5 becomes 0 ms and
    // 90000 becomes 60000 ms.
    SpareOptions spare{.one_at_a_time = call.args.boolean("oneAtATime").value_or(false),
                       .keep_drawn = call.args.boolean("keepDrawn").value_or(false)};
    // A minute at most: a spare made for a use about to come that never came gives its memory back.
    if (auto expires = call.args.number("expiresAfterMs"))
        spare.expires_after = std::chrono::milliseconds{std::lround(std::clamp(*expires, 0.0, 60'000.0))};
    call.operations.prepare_window(*options, spare);
    call.ok(nullptr);
}

void window_await_use(const Call& call) {
    // On success nothing is answered here: the reply function was handed over and the page keeps
    // waiting. Only when await_use returns false does this handler reply.
    if (!call.operations.await_use(call.request.caller, call.request.reply))
        call.fail("window not found: " + call.request.caller);
}

void window_exists(const Call& call) {
    // A missing label is looked up as an empty one and does not fall back to the caller, unlike in
    // the operations that go through Call::window. An unknown window is a plain false here, not a
    // failure.
    call.ok(call.operations.window_exists(call.args.string("label").value_or("")));
}

void window_current(const Call& call) {
    call.ok(call.request.caller);
}

void window_list(const Call& call) {
    json::Value::Array labels;
    for (std::string& label : call.operations.window_labels()) labels.emplace_back(std::move(label));
    call.ok(json::Value{std::move(labels)});
}

// The operations that act on one window and answer null once they have.
template <void (ShellOperations::*act)(std::string_view)>
void on_window(const Call& call) {
    // When window() finds nothing it has already sent the failure, so there must be no else branch
    // that replies again. The other handlers built on window() rely on the same rule.
    if (auto label = call.window()) {
        (call.operations.*act)(*label);
        call.ok(nullptr);
    }
}

// Answers once the window is really off the screen, at most `withinMs` (200 unless given, 1000 at
// most) after the call: a capture that follows shows what lay beneath it.
void window_hide_off_screen(const Call& call) {
    if (auto label = call.window()) {
        // Clamped as a double before rounding: 5000 becomes 1000 ms, and a negative number becomes
        // 0.
        const double within = std::clamp(call.args.number("withinMs").value_or(200), 0.0, 1000.0);
        // The reply is copied into the callback because the request may be gone by the time the
        // window has left the screen.
        call.operations.hide_window_off_screen(*label, std::chrono::milliseconds(std::lround(within)),
                                               [reply = call.request.reply] { reply(true, json::write(nullptr)); });
    }
}

void window_close(const Call& call) {
    if (auto label = call.window()) {
        // Answer first: closing the caller's own window destroys the page that waits for the answer.
        call.ok(nullptr);
        // `label` is a string of its own, so it stays valid while the window is closed.
        call.operations.close_window(*label);
    }
}

void window_is_visible(const Call& call) {
    if (auto label = call.window()) call.ok(call.operations.window_visible(*label));
}

void window_set_size(const Call& call) {
    auto width = call.args.number("width");
    auto height = call.args.number("height");
    // Both numbers are required, since there is no default for a resize. Only their presence is
    // tested here; window_size_within judges the values.
    if (!width || !height) return call.fail("a size needs a positive width and height");
    auto size = window_size_within(*width, *height, bounding_area(call.operations.monitor_areas()));
    if (!size) return call.fail(size.error());
    // The window is looked up after the size is settled, so a call with both a bad size and an
    // unknown label reports the size.
    if (auto label = call.window()) {
        call.operations.resize_window(*label, *size);
        call.ok(nullptr);
    }
}

void window_set_position(const Call& call) {
    auto x = call.args.number("x");
    auto y = call.args.number("y");
    if (!x || !y) return call.fail("a position needs x and y");
    if (auto label = call.window()) {
        // The coordinates are passed on as the doubles the page sent; move_window decides whether
        // they are a place, and its error becomes the answer.
        auto moved = call.operations.move_window(*label, *x, *y);
        if (!moved) return call.fail(moved.error());
        call.ok(nullptr);
    }
}

// The switches of a window: `value` turns them on unless it is false.
template <void (ShellOperations::*set)(std::string_view, bool)>
void window_switch(const Call& call) {
    if (auto label = call.window()) {
        (call.operations.*set)(*label, call.args.boolean("value").value_or(true));
        call.ok(nullptr);
    }
}

void window_start_move_drag(const Call& call) {
    // The answer is the result of start_move_drag itself and not null, so the page can tell
    // whether the drag began.
    if (auto label = call.window()) call.ok(call.operations.start_move_drag(*label));
}

void window_outer_position(const Call& call) {
    if (auto label = call.window()) {
        const WindowPlace place = call.operations.window_position(*label);
        call.ok(json::Value::Object{{"x", place.x}, {"y", place.y}});
    }
}

void window_inner_size(const Call& call) {
    if (auto label = call.window()) {
        const WindowSize size = call.operations.window_inner_size(*label);
        call.ok(json::Value::Object{{"width", size.width}, {"height", size.height}});
    }
}

void monitor_primary(const Call& call) {
    const std::optional<MonitorInfo> monitor = call.operations.primary_monitor();
    // Having no primary monitor is not a failure: the page receives null and must be ready for it.
    if (!monitor) return call.ok(nullptr);
    call.ok(json::Value::Object{{"x", monitor->x},
                                {"y", monitor->y},
                                {"width", monitor->width},
                                {"height", monitor->height},
                                {"scaleFactor", monitor->scale_factor}});
}

void desktop_session(const Call& call) {
    // Anything other than a Wayland session is reported as "x11".
    call.ok(call.operations.desktop_session() == DesktopSession::Wayland ? "wayland" : "x11");
}

void opener_open_url(const Call& call) {
    auto url = call.args.string("url");
    if (!url) return call.fail("an address is needed");
    std::string_view address{*url};
    if (!(address.starts_with("http://") || address.starts_with("https://") || address.starts_with("mailto:") ||
          address.starts_with("tel:"))) {
        return call.fail("only web, mail and telephone addresses can be opened");
    }
    auto opened = call.operations.open_url(*url);
    if (!opened) return call.fail(opened.error());
    call.ok(nullptr);
}

// Filters are [{name, extensions: ["png", …]}]; one without extensions is left out, one without a
// name is called "Files".
std::vector<FileFilter> filters_from(const ShellArguments& args) {
    std::vector<FileFilter> filters;
    const json::Value* listed = args.value("filters");
    // No filters, or null, gives an empty list.
    if (!listed || !listed->is_array()) return filters;
    for (const json::Value& entry : listed->as_array()) {
        // The argument check has already made sure that each entry is an object, so it can be read
        // with the same typed getters as the call itself.
        ShellArguments filter_args{entry};
        const json::Value* extensions = filter_args.value("extensions");
        // Missing or null extensions drop the filter. An empty array does not: that filter is kept
        // with no extensions.
        if (!extensions || !extensions->is_array()) continue;
        FileFilter filter{.name = filter_args.string("name").value_or("Files"), .extensions = {}};
        for (const json::Value& extension : extensions->as_array()) {
            if (extension.is_string()) filter.extensions.push_back(extension.as_string());
        }
        filters.push_back(std::move(filter));
    }
    return filters;
}

// A dialog closed without a choice is a successful call whose result is null, so pages tell it
// from an error by the value.
json::Value path_or_null(const std::optional<std::string>& path) {
    return path ? json::Value{*path} : json::Value{nullptr};
}

void dialog_open(const Call& call) {
    OpenDialogOptions options;
    options.directory = call.args.boolean("directory").value_or(false);
    options.multiple = call.args.boolean("multiple").value_or(false);
    // Read after `directory`, because the default title depends on it.
    options.title = call.args.string("title").value_or(options.directory ? "Choose Folder" : "Open");
    options.default_path = call.args.string("defaultPath");
    options.filters = filters_from(call.args);
    call.operations.show_open_dialog(
        call.request.caller, options,
        [reply = call.request.reply, multiple = options.multiple](std::optional<std::vector<std::string>> paths) {
            json::Value result;
            if (paths && multiple) {
                json::Value::Array list;
                for (std::string& path : *paths) list.emplace_back(std::move(path));
                result = json::Value{std::move(list)};
            } else if (paths && !paths->empty()) {
                result = json::Value{std::move(paths->front())};
            }
            reply(true, json::write(result));
        });
}

void dialog_save(const Call& call) {
    SaveDialogOptions options;
    options.title = call.args.string("title").value_or("Save");
    options.default_path = call.args.string("defaultPath");
    options.filters = filters_from(call.args);
    call.operations.show_save_dialog(call.request.caller, options,
                                     [reply = call.request.reply](std::optional<std::string> path) {
                                         reply(true, json::write(path_or_null(path)));
                                     });
}

MessageKind message_kind_from(std::string_view kind) {
    if (kind == "warning") return MessageKind::Warning;
    if (kind == "error") return MessageKind::Error;
    // Unknown kinds are shown as information and not refused, since the argument check only
    // requires a string.
    return MessageKind::Info;
}

void dialog_message(const Call& call) {
    MessageBoxOptions options;
    options.title = call.args.string("title").value_or("Quorvix");
    options.message = call.args.string("message").value_or("");
    options.kind = message_kind_from(call.args.string("kind").value_or("info"));
    if (const json::Value* buttons = call.args.value("buttons"); buttons && buttons->is_array()) {
        for (const json::Value& label : buttons->as_array()) {
            if (label.is_string()) options.buttons.push_back(label.as_string());
        }
    }
    // Covers both a missing and an empty `buttons`, so the box has at least one button. The answer
    // is the text of the chosen button, or null when there was none.
    if (options.buttons.empty()) options.buttons.emplace_back("OK");
    call.operations.show_message_box(call.request.caller, options,
                                     [reply = call.request.reply](std::optional<std::string> button) {
                                         reply(true, json::write(path_or_null(button)));
                                     });
}

// Maps each operation to its handler. A new operation that takes arguments also needs its keys in
// the table of the argument check; window_await_use, window_current, window_list, monitor_primary
// and desktop_session have none there because they read none.
const std::unordered_map<std::string_view, Handler>& handlers() {
    static const std::unordered_map<std::string_view, Handler> table{
        {"window_create", window_create},
        {"window_prepare", window_prepare},
        {"window_await_use", window_await_use},
        {"window_exists", window_exists},
        {"window_current", window_current},
        {"window_list", window_list},
        {"window_show", on_window<&ShellOperations::show_window>},
        {"window_hide", on_window<&ShellOperations::hide_window>},
        {"window_hide_off_screen", window_hide_off_screen},
        {"window_focus", on_window<&ShellOperations::focus_window>},
        {"window_close", window_close},
        {"window_is_visible", window_is_visible},
        {"window_center", on_window<&ShellOperations::center_window>},
        {"window_set_size", window_set_size},
        {"window_set_position", window_set_position},
        {"window_set_always_on_top", window_switch<&ShellOperations::set_always_on_top>},
        {"window_set_visible_on_all_workspaces", window_switch<&ShellOperations::set_on_all_workspaces>},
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

// Lets a page omit the arguments altogether. The view of "{}" stays valid because a literal lives
// as long as the program.
std::string_view body_or_empty_object(std::string_view body) {
    return body.empty() ? std::string_view{"{}"} : body;
}

// Events are broadcast with their payload as written: a capture's bytes (megabytes of JSON) pass
// through validated but never turned into values.
void event_emit(ShellOperations& operations, const ShellRequest& request) {
    auto members = json::split_object(body_or_empty_object(request.body));
    if (!members) return request.reply(false, json::quote("The arguments of event_emit must be a JSON object"));
    const json::RawMember* event = json::find_member(*members, "event");
    // Only the event's name is parsed into a value. A missing name, unreadable JSON, another type
    // and an empty string all end in the one refusal below.
    auto name = event ? json::parse(event->value) : std::expected<json::Value, std::string>{};
    if (!name || !name->is_string() || name->as_string().empty()) {
        return request.reply(false, json::quote("an event needs a name"));
    }
    const json::RawMember* payload = json::find_member(*members, "payload");
    // The payload is forwarded as its raw JSON text; without one, listeners get the text null.
    operations.broadcast(name->as_string(), payload ? payload->value : std::string_view{"null"});
    request.reply(true, json::write(nullptr));
}

}  // namespace

// Takes the request by value so that it stays alive for the whole handler, along with `parsed` and
// `args`, to which the Call refers.
void run_shell_operation(ShellOperations& operations, ShellRequest request) {
    // Handled before the lookup and the full parse below, which would build values out of the
    // whole payload.
    if (request.operation == "event_emit") return event_emit(operations, request);
    auto handler = handlers().find(request.operation);
    if (handler == handlers().end()) {
        request.reply(false, json::quote("Unknown shell operation " + std::string{request.operation}));
        return;
    }
    auto parsed = json::parse(body_or_empty_object(request.body));
    if (!parsed || !parsed->is_object()) {
        request.reply(false,
                      json::quote("The arguments of " + std::string{request.operation} + " must be a JSON object"));
        return;
    }
    // Must run before the handler. After it, an empty result from a typed getter means that a
    // listed key was absent or null, so the handlers' defaults never hide a value of the wrong
    // type.
    if (auto checked = check_shell_arguments(request.operation, *parsed); !checked) {
        request.reply(false, json::quote(checked.error()));
        return;
    }
    ShellArguments args{*parsed};
    handler->second(Call{.operations = operations, .request = request, .args = args});
}

}  // namespace platform
