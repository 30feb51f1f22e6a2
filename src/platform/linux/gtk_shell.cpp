/*
 * Runs the desktop shell on GTK and WebKit: it opens windows that each hold one web view, steers
 * where their pages may go, and sends events to them. `create` prepares the web context, the main
 * loop and the shared `State`; `create_window` then adopts a spare window or builds one and loads
 * its page. Signal handlers receive the `State` pointer and look up the window by view or widget,
 * so the state has to outlive the widgets. However a window is destroyed, the destroy signal leads
 * to `forget`, which removes its record before the closing is announced.
 */
#include "gtk_shell.h"

#include <gdk/gdkx.h>
#include <gio/gio.h>

#include "json/json.h"
#include "shell_state.h"
#include "wayland_windows.h"

namespace platform::linux_desktop {
namespace {

constexpr const char* resource_prefix = "/com/quorvix/vidirir/ui/";
constexpr const char* window_destroyed_event = "shell:window-destroyed";

// A missing resource gives an empty text, which `new_web_view` takes to mean that there is no
// script to inject. The size is passed on because the bytes need not end in a zero.
std::string load_resource_text(const char* name) {
    std::string path = std::string{resource_prefix} + name;
    GBytes* bytes = g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) return {};
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    std::string text{data, size};
    g_bytes_unref(bytes);
    return text;
}

// Links that leave our pages open in the user's browser; nothing else leaves the program.
bool opens_externally(const char* uri) {
    if (!uri) return false;
    std::string_view address{uri};
    return address.starts_with("http://") || address.starts_with("https://") || address.starts_with("mailto:") ||
           address.starts_with("tel:");
}

void open_in_default_handler(const char* uri) {
    if (opens_externally(uri)) g_app_info_launch_default_for_uri(uri, nullptr, nullptr);
}

// TRUE tells WebKit that the decision has been made here; FALSE leaves it to WebKit, as for
// responses. The tests go from the most to the least welcome: our own pages load in place, a
// WebDriver window navigates freely, and what remains is ignored in the view, perhaps after being
// handed to the desktop. A clicked web link thus opens in the browser while the page stays where
// it is.
gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer user_data) {
    auto* state = static_cast<GtkShell::State*>(user_data);
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && is_our_page(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // Windows made for a WebDriver session are the test's own and may go anywhere; they lose the
    // bridge as soon as they leave our pages.
    const ShellWindow* window = state->find_by_view(view);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && window && window->label.starts_with("webdriver-")) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // A plain navigation reaches the desktop only when the user caused it, so a page's own
    // redirect ends here. A new-window request is passed on either way and gets no window of ours.
    if (webkit_navigation_action_is_user_gesture(action) || type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        open_in_default_handler(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// A page whose web process died (a crash, or the system reclaiming memory) comes back by itself.
void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason, gpointer) {
    webkit_web_view_reload(view);
}

// Whether the window's page has finished loading, kept from the view's own load events: a view whose
// load has not started yet reports neither loading nor loaded, so asking it would answer too early.
void on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer user_data) {
    // The events between start and finish leave the flag alone. A reload clears it at its start,
    // so `when_page_loaded` waits again until the page is back.
    if (event != WEBKIT_LOAD_STARTED && event != WEBKIT_LOAD_FINISHED) return;
    if (ShellWindow* window = static_cast<GtkShell::State*>(user_data)->find_by_view(view))
        window->page_loaded = event == WEBKIT_LOAD_FINISHED && is_our_page(webkit_web_view_get_uri(view));
}

void on_view_close(WebKitWebView* view, gpointer user_data) {
    auto* state = static_cast<GtkShell::State*>(user_data);
    ShellWindow* window = state->find_by_view(view);
    // A window that hides on close is done at this point. Otherwise destroying the toplevel raises
    // its destroy signal, and `on_window_destroy` removes the record; a view without a record
    // still loses its toplevel.
    if (window && state->close(*window) != CloseOutcome::Destroy) return;
    GtkWidget* toplevel = gtk_widget_get_toplevel(GTK_WIDGET(view));
    if (GTK_IS_WINDOW(toplevel)) gtk_widget_destroy(toplevel);
}

// The window manager's close (its button, Alt+F4) goes the same way as a page's.
gboolean on_window_delete(GtkWidget* widget, GdkEvent*, gpointer user_data) {
    auto* state = static_cast<GtkShell::State*>(user_data);
    ShellWindow* window = state->find_by_widget(widget);
    // TRUE stops GTK's default handler, which would destroy the window that `close` has just
    // hidden. FALSE lets it go ahead, also for a window that is not in use.
    return window && state->close(*window) != CloseOutcome::Destroy ? TRUE : FALSE;
}

void on_window_destroy(GtkWidget* widget, gpointer user_data) {
    auto* state = static_cast<GtkShell::State*>(user_data);
    // The record is gone before anyone is told, so a listener that looks for the label no longer
    // finds it. A spare yields no label and goes unannounced.
    if (auto label = state->forget(widget)) state->announce_closed(*label);
}

void apply_size_limits(GtkWindow* window, int width, int height, bool resizable) {
    if (resizable) return;
    // A window the user may not resize keeps exactly the size its page asks for.
    GdkGeometry geometry{};
    // Equal limits leave no room to resize: options of 400 by 300 give a minimum and a maximum of
    // 400 by 300.
    geometry.min_width = geometry.max_width = width;
    geometry.min_height = geometry.max_height = height;
    gtk_window_set_geometry_hints(window, nullptr, &geometry, GdkWindowHints(GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE));
}

void make_transparent(GtkWidget* window, WebKitWebView* view) {
    // The visual has to be chosen before the window is realized, since the native window is
    // created with it. A screen without an alpha visual keeps the default one.
    if (GdkVisual* visual = gdk_screen_get_rgba_visual(gtk_widget_get_screen(window))) {
        gtk_widget_set_visual(window, visual);
    }
    // Three layers must be clear: this keeps the theme from painting the window's background, and
    // the view's own background colour is set to zero alpha.
    gtk_widget_set_app_paintable(window, TRUE);
    GdkRGBA clear{0, 0, 0, 0};
    webkit_web_view_set_background_color(view, &clear);
}

// The shared and separate models override what the window asks for; only the per-window model
// listens to `own_web_process`.
bool in_own_process(const GtkShell::State& state, const WindowOptions& options) {
    switch (state.process_model) {
        case ProcessModel::Shared:
            return false;
        case ProcessModel::Separate:
            return true;
        case ProcessModel::PerWindow:
            break;
    }
    return options.own_web_process;
}

// The processes WebKit starts free buffers of tens of MiB: the overlay's full-screen backdrop and
// compositing surfaces, an editor's decoded capture. After the first such free glibc raises its mmap
// threshold and serves the next ones from its heap, which keeps them once they are freed; in the
// shared web process that was how every region capture left about 100 MiB behind. A fixed threshold
// (as `main` sets for the core) gives every block of 1 MiB or more back to the system. glibc reads it
// from the environment as a process starts, so it is set before the first web process is.
void give_large_blocks_back_in_web_processes() {
    constexpr std::string_view threshold = "glibc.malloc.mmap_threshold=1048576";
    std::string tunables = g_getenv("GLIBC_TUNABLES") ? g_getenv("GLIBC_TUNABLES") : "";
    // A threshold the user has already set is kept. Other tunables stay too, with ours joined
    // after a colon: `a=1` becomes `a=1:glibc.malloc.mmap_threshold=1048576`.
    if (tunables.find("glibc.malloc.mmap_threshold=") != std::string::npos) return;
    tunables += tunables.empty() ? std::string{threshold} : ":" + std::string{threshold};
    g_setenv("GLIBC_TUNABLES", tunables.c_str(), TRUE);
}

WebKitWebView* new_web_view(GtkShell::State& state, bool own_process) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    if (!state.injected_script.empty()) {
        // Runs at document start, ahead of the page's own scripts, and in its inner frames as
        // well.
        WebKitUserScript* script =
            webkit_user_script_new(state.injected_script.c_str(), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                   WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    // A view related to an existing one shares its web process (see State::process_model).
    WebKitWebView* related = own_process ? nullptr : state.shared_page_view();
    // A related view takes its context from the view it joins, so the context and the automation
    // flag are given only to a view that starts on its own.
    auto* view = related ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related,
                                                        "user-content-manager", content, nullptr))
                         : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", state.context,
                                                        "user-content-manager", content, "is-controlled-by-automation",
                                                        state.automation ? TRUE : FALSE, nullptr));
    g_object_unref(content);
    WebKitSettings* settings = webkit_web_view_get_settings(view);
    webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
    webkit_settings_set_enable_developer_extras(settings, state.automation ? TRUE : FALSE);
    webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
    // A policy chosen through the environment comes first, even over the rule for pages in their
    // own process.
    if (state.acceleration) {
        webkit_settings_set_hardware_acceleration_policy(settings, *state.acceleration);
    } else if (own_process) {
        // A page in a process of its own (an editor, the one kept ready too) is drawn without the
        // OpenGL compositor, whose buffers and driver state would be written in every such process
        // (about 85 MiB an open editor; bench/memory shows it); the editor uses nothing only the
        // compositor draws, and its exports stay exact.
        webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    }
    // These handlers keep a bare pointer to the state, which is why the destructor destroys the
    // windows while the state still exists.
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide_policy), &state);
    g_signal_connect(view, "load-changed", G_CALLBACK(on_view_load_changed), &state);
    g_signal_connect(view, "close", G_CALLBACK(on_view_close), &state);
    g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
    return view;
}

// Gives the WebDriver session an empty window and leaves the navigation to the session. The first
// label is `webdriver-1`, and that prefix is what `on_decide_policy` and `shared_page_view` go by.
// The window is added directly, so `window_opened` is not called for it.
WebKitWebView* on_automation_create_web_view(WebKitAutomationSession*, gpointer user_data) {
    auto* state = static_cast<GtkShell::State*>(user_data);
    WindowOptions options{.label = "webdriver-" + std::to_string(++state->automation_windows),
                          .page = {},
                          .title = "WebDriver",
                          .width = 800,
                          .height = 600};
    ShellWindow& window = state->add_window(options);
    gtk_widget_show_all(GTK_WIDGET(window.window));
    return window.view;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer user_data) {
    WebKitApplicationInfo* info = webkit_application_info_new();
    webkit_application_info_set_name(info, "quorvix-vidirir");
    webkit_application_info_set_version(info, 0, 2, 2);
    webkit_automation_session_set_application_info(session, info);
    webkit_application_info_unref(info);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), user_data);
}

}  // namespace

bool is_our_page(const char* uri) {
    if (!uri) return false;
    std::string_view address{uri};
    // The slash right after the origin is required, so a longer host name that merely begins the
    // same way is turned down, and so is the bare origin. The size test comes first because the
    // index would otherwise run past the end.
    return address.starts_with(page_origin) && address.size() > page_origin.size() &&
           address[page_origin.size()] == '/';
}

ShellWindow* GtkShell::State::find(std::string_view label) {
    auto it = windows.find(label);
    return it == windows.end() ? nullptr : &it->second;
}

// Finds a view whose process a new page can join. WebDriver windows are passed over, as they may
// be showing foreign pages, and windows in use are tried before spares. With no match the answer
// is null, and `new_web_view` then makes a view that is related to none.
WebKitWebView* GtkShell::State::shared_page_view() const {
    for (const auto& [label, window] : windows) {
        if (!label.starts_with("webdriver-") && !window.own_web_process) return window.view;
    }
    for (const auto& [page, window] : spares) {
        if (!window.own_web_process) return window.view;
    }
    return nullptr;
}

ShellWindow* GtkShell::State::find_by_view(const WebKitWebView* view) {
    for (auto& [label, window] : windows) {
        if (window.view == view) return &window;
    }
    // Spares are searched as well: their views raise load and policy events while they wait, and
    // `page_loaded` has to be right for them too.
    for (auto& [page, window] : spares) {
        if (window.view == view) return &window;
    }
    return nullptr;
}

// Looks only at windows in use. A close request for a spare therefore finds nothing, and
// `on_window_delete` lets GTK destroy it.
ShellWindow* GtkShell::State::find_by_widget(const GtkWidget* widget) {
    for (auto& [label, window] : windows) {
        if (GTK_WIDGET(window.window) == widget) return &window;
    }
    return nullptr;
}

void bring_to_front(GtkWindow* window) {
    GdkWindow* native = gtk_widget_get_window(GTK_WIDGET(window));
    if (native && GDK_IS_X11_WINDOW(native)) {
        // X11 window managers compare this time with the user's last action and may refuse focus
        // to a request that looks old. Asking the server gives a current time even when no user
        // event is being handled; other backends have no such call.
        gtk_window_present_with_time(window, gdk_x11_get_server_time(native));
    } else {
        gtk_window_present(window);
    }
}

void apply_window_options(GtkWindow* window, const WindowOptions& options) {
    gtk_window_set_title(window, options.title.c_str());
    apply_size_limits(window, options.width, options.height, options.resizable);
    gtk_window_set_decorated(window, options.decorations ? TRUE : FALSE);
    // This hint and those after it are written as FALSE as well as TRUE, so applying new options
    // to a window replaces what earlier ones set.
    gtk_window_set_keep_below(window, FALSE);
    gtk_window_set_keep_above(window, options.always_on_top ? TRUE : FALSE);
    gtk_window_set_skip_taskbar_hint(window, options.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_skip_pager_hint(window, options.skip_taskbar ? TRUE : FALSE);
    gtk_window_set_focus_on_map(window, options.focus ? TRUE : FALSE);
    fit_window_to_wayland(window, options);
}

// Builds the window without showing it, loading a page or recording it; the callers do that. The
// view comes before the transparency step, which needs both, and nothing here realizes the window,
// so its visual can still be changed.
ShellWindow GtkShell::State::build_window(const WindowOptions& options) {
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    bool own_process = in_own_process(*this, options);
    WebKitWebView* view = new_web_view(*this, own_process);
    gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
    apply_window_options(GTK_WINDOW(window), options);
    gtk_window_set_accept_focus(GTK_WINDOW(window), TRUE);
    if (options.transparent) make_transparent(window, view);
    // Both coordinates are needed: with only `x` given, the window is centred if that is asked
    // for, and otherwise placed by the window manager.
    if (options.x && options.y) {
        gtk_window_move(GTK_WINDOW(window), *options.x, *options.y);
    } else if (options.center) {
        gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
    }
    gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
    g_signal_connect(window, "delete-event", G_CALLBACK(on_window_delete), this);
    g_signal_connect(window, "destroy", G_CALLBACK(on_window_destroy), this);
    // Records the process choice that was made and not the one asked for, because
    // `shared_page_view` relies on it to find views that can be joined.
    return ShellWindow{.label = options.label,
                       .window = GTK_WINDOW(window),
                       .view = view,
                       .resizable = options.resizable,
                       .hide_on_close = options.hide_on_close,
                       .own_web_process = own_process};
}

ShellWindow& GtkShell::State::add_window(const WindowOptions& options) {
    // The window is built before the insertion, so `shared_page_view` cannot come upon the new
    // window itself. An existing record under the label would be overwritten, which is why
    // `create_window` checks for one first.
    auto [it, inserted] = windows.insert_or_assign(options.label, build_window(options));
    return it->second;
}

// Hides the window itself but only answers `Destroy` for the rest: `on_view_close` then destroys
// the toplevel, while `on_window_delete` leaves that to GTK.
CloseOutcome GtkShell::State::close(ShellWindow& window) {
    if (window.hide_on_close) {
        gtk_widget_hide(GTK_WIDGET(window.window));
        return CloseOutcome::Hidden;
    }
    return CloseOutcome::Destroy;
}

std::optional<std::string> GtkShell::State::forget(const GtkWidget* widget) {
    for (auto it = spares.begin(); it != spares.end(); ++it) {
        if (GTK_WIDGET(it->second.window) != widget) continue;
        // The reply is moved out because erasing destroys the record that holds it. It is called
        // after the erase, so whatever it starts sees the window as gone.
        ShellReply waiting = std::exchange(it->second.awaiting_use, nullptr);
        spares.erase(it);
        if (waiting) waiting(false, json::quote("the window is gone"));
        return std::nullopt;
    }
    for (auto it = windows.begin(); it != windows.end(); ++it) {
        if (GTK_WIDGET(it->second.window) != widget) continue;
        // The label and the refill flag are copied for the same reason: `it` is not valid after
        // the erase.
        std::string label = it->first;
        bool refill = it->second.refill_after_close;
        ShellReply waiting = std::exchange(it->second.awaiting_use, nullptr);
        windows.erase(it);
        if (waiting) waiting(false, json::quote("the window is gone"));
        if (refill) refill_spares_later();
        return label;
    }
    return std::nullopt;
}

void GtkShell::State::announce_closed(const std::string& label) {
    // The callback comes before the pages' event. While the shell is being destroyed `shell` is
    // null, so the callback still hears of each window but nothing is broadcast.
    if (window_closed) window_closed(label);
    std::string payload = "{\"label\":" + json::quote(label) + "}";
    if (shell) shell->broadcast(window_destroyed_event, payload);
}

GtkShell::GtkShell(std::unique_ptr<State> state) : m_state(std::move(state)) {
    m_state->shell = this;
}

GtkShell::~GtkShell() {
    // Cleared first, so that the windows destroyed below do not broadcast: a queued job would hold
    // a pointer to the state that is about to go.
    m_state->shell = nullptr;
    if (m_state->spare_refill_source) g_source_remove(m_state->spare_refill_source);
    // Destroying a window leads through `on_window_destroy` to `forget`, which erases its entry
    // from `windows`. The loop below ends only because of that.
    m_state->destroy_spares();
    while (!m_state->windows.empty()) gtk_widget_destroy(GTK_WIDGET(m_state->windows.begin()->second.window));
    if (m_state->loop) g_main_loop_unref(m_state->loop);
    g_clear_object(&m_state->context);
}

std::expected<std::unique_ptr<GtkShell>, std::string> GtkShell::create(Options options) {
    auto state = std::unique_ptr<State>(new State{.commands = options.commands, .automation = options.automation});
    state->window_opened = std::move(options.window_opened);
    state->window_closed = std::move(options.window_closed);
    // The benchmarks compare the ways of giving pages their web processes.
    if (const char* model = g_getenv("QUORVIX_WEB_PROCESS_MODEL")) {
        std::string_view name{model};
        if (name == "shared") state->process_model = ProcessModel::Shared;
        if (name == "separate") state->process_model = ProcessModel::Separate;
    }
    // Just the exact value `off` turns spares off; when the variable is unset the state's own
    // default stands.
    if (const char* spares = g_getenv("QUORVIX_SPARE_WINDOWS"))
        state->spares_enabled = std::string_view{spares} != "off";
    if (const char* policy = g_getenv("QUORVIX_HARDWARE_ACCELERATION")) {
        std::string_view name{policy};
        if (name == "never") state->acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
        if (name == "always") state->acceleration = WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS;
        // Not the same as leaving the variable unset: this stores WebKit's own policy as an
        // explicit choice, so pages in their own process follow it too, where they would otherwise
        // get `NEVER`.
        if (name == "default") {
            WebKitSettings* defaults = webkit_settings_new();
            state->acceleration = webkit_settings_get_hardware_acceleration_policy(defaults);
            g_object_unref(defaults);
        }
    }
    give_large_blocks_back_in_web_processes();
    state->context = webkit_web_context_new();
    if (!state->context) return std::unexpected("the web engine could not be started");
    state->injected_script = load_resource_text("injected.js");
    state->loop = g_main_loop_new(nullptr, FALSE);
    register_page_scheme(*state);
    if (state->automation) {
        webkit_web_context_set_automation_allowed(state->context, TRUE);
        // The pointer stays good after the move below, which hands over ownership and leaves the
        // state at its address.
        g_signal_connect(state->context, "automation-started", G_CALLBACK(on_automation_started), state.get());
    }
    return std::unique_ptr<GtkShell>(new GtkShell(std::move(state)));
}

std::expected<void, std::string> GtkShell::create_window(const WindowOptions& options) {
    if (m_state->find(options.label))
        return std::unexpected("a window with the label `" + options.label + "` already exists");
    // Told before the window is made or a spare adopted, and so before the page can load. A
    // duplicate label has been refused by then and is not reported.
    if (m_state->window_opened) m_state->window_opened(options.label, options.page);
    if (m_state->adopt_spare(options)) return {};
    ShellWindow& window = m_state->add_window(options);
    std::string uri = std::string{page_origin} + "/" + options.page;
    webkit_web_view_load_uri(window.view, uri.c_str());
    if (options.visible) {
        gtk_widget_show_all(GTK_WIDGET(window.window));
        // Window managers may map a new window without focus (openbox does); ask for it.
        if (options.focus) bring_to_front(window.window);
    } else {
        // A hidden window is realized but not mapped: it gets its native window, and the page
        // loads in it without anything appearing on the screen. `show_window` maps it later.
        gtk_widget_show(GTK_WIDGET(window.view));
        gtk_widget_realize(GTK_WIDGET(window.window));
    }
    return {};
}

bool GtkShell::window_exists(std::string_view label) const {
    return m_state->find(label) != nullptr;
}

// An unknown label is an error here, to keep it apart from a window that exists but is hidden.
// Showing, hiding and focusing ignore unknown labels.
std::expected<bool, std::string> GtkShell::window_visible(std::string_view label) const {
    ShellWindow* window = m_state->find(label);
    if (!window) return std::unexpected("no window is labelled " + std::string{label});
    return gtk_widget_get_visible(GTK_WIDGET(window->window)) != FALSE;
}

void GtkShell::show_window(std::string_view label) {
    if (ShellWindow* window = m_state->find(label)) gtk_widget_show_all(GTK_WIDGET(window->window));
}

void GtkShell::hide_window(std::string_view label) {
    if (ShellWindow* window = m_state->find(label)) gtk_widget_hide(GTK_WIDGET(window->window));
}

void GtkShell::focus_window(std::string_view label) {
    if (ShellWindow* window = m_state->find(label)) bring_to_front(window->window);
}

namespace {

struct BroadcastJob {
    GtkShell::State* state;
    std::string script;
};

// No callback is passed, so the script's result and any exception it throws are dropped.
void run_in_page(WebKitWebView* view, const std::string& script) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
}

std::string event_script(std::string_view event, std::string_view payload_json) {
    // The payload travels as a string the page parses: it is data, never script.
    return "typeof window.__quorvixEvent === \"function\" && window.__quorvixEvent(" + json::quote(event) + ", " +
           json::quote(payload_json) + ");";
}

// Spares wait for their use and hear nothing meanwhile: what they would hear is not theirs.
gboolean deliver_broadcast(gpointer data) {
    std::unique_ptr<BroadcastJob> job{static_cast<BroadcastJob*>(data)};
    for (auto& [label, window] : job->state->windows) {
        // Skips a window that has left our pages, as a WebDriver window may, and one that has no
        // address yet.
        if (!is_our_page(webkit_web_view_get_uri(window.view))) continue;
        run_in_page(window.view, job->script);
    }
    return G_SOURCE_REMOVE;
}

}  // namespace

void GtkShell::broadcast(std::string_view event, std::string_view payload_json) {
    // Delivered at once when the calling thread owns the default main context, and otherwise
    // queued for the main loop, so the views are touched only there. No destroy function is given
    // because `deliver_broadcast` deletes the job.
    g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, deliver_broadcast,
                               new BroadcastJob{m_state.get(), event_script(event, payload_json)}, nullptr);
}

namespace {

struct PageLoadedWatch {
    std::function<void()> callback;
};

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    if (event != WEBKIT_LOAD_FINISHED || !is_our_page(webkit_web_view_get_uri(view))) return;
    auto* watch = static_cast<PageLoadedWatch*>(data);
    // Moved out first, since the connection owns the watch and disconnecting may free it. Matching
    // on both function and data removes this watch alone, so others on the same view still fire,
    // and this one fires once.
    auto callback = std::move(watch->callback);
    g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), data);
    if (callback) callback();
}

}  // namespace

void GtkShell::when_page_loaded(std::string_view label, std::function<void()> callback) {
    ShellWindow* window = m_state->find(label);
    if (!window) return;
    // A loaded page gets its callback before this function returns. For an unknown label the
    // callback is dropped without being called.
    if (window->page_loaded) {
        callback();
        return;
    }
    // The connection's destroy function deletes the watch after it has fired, and also when the
    // view goes away without ever finishing a page.
    g_signal_connect_data(
        window->view, "load-changed", G_CALLBACK(on_load_changed), new PageLoadedWatch{std::move(callback)},
        [](gpointer data, GClosure*) { delete static_cast<PageLoadedWatch*>(data); }, GConnectFlags(0));
}

void GtkShell::quit(int status) {
    // Stored before the loop is stopped, because `run` returns it as soon as the loop ends.
    m_state->exit_status = status;
    g_main_loop_quit(m_state->loop);
}

int GtkShell::run() {
    g_main_loop_run(m_state->loop);
    return m_state->exit_status;
}

}  // namespace platform::linux_desktop
