#pragma once

// The shell's internal state, shared by the files that make up the GTK shell.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "bridge/command_table.h"
#include "gtk_shell.h"
#include "platform/shell_operations.h"

namespace platform::linux_desktop {

inline constexpr std::string_view page_scheme = "quorvix-app";
inline constexpr std::string_view page_origin = "quorvix-app://localhost";

struct ShellWindow {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool resizable = true;
    bool hide_on_close = false;
    bool own_web_process = false;
    // The page has finished loading (and not started loading again since).
    bool page_loaded = false;
    // A window prepared ahead of use: the page name it waits to show ("overlay.html"), and whether
    // the next one is prepared only once this one has closed after its use (one at a time).
    std::string spare_page;
    bool refill_after_close = false;
    // The address the window was put to use with, until its page asks for it.
    std::optional<std::string> handed_page;
    // The page's request for its next use, answered when the window is put to use.
    ShellReply awaiting_use;
    // A spare kept drawn ahead: mapped where it will be shown, but fully transparent to the compositor
    // and to the pointer, until its page has drawn its use and reveals it (window_show).
    bool concealed = false;
    // A concealed spare whose view is laid out but not mapped until its use, its window showing the
    // page's first look meanwhile (first_look.h).
    bool view_held_back = false;
    // A first look was dropped for a use it does not fit, and the window still holds its picture
    // until it draws again: until then it is not revealed, and a reveal asked for meanwhile waits.
    bool clearing_first_look = false;
    bool reveal_when_cleared = false;
    // The last size a page asked for, and the size the window had then: until the window manager
    // has applied the resize, the window is placed by the size it is about to have.
    struct AskedSize {
        int width = 0, height = 0;
        int width_then = 0, height_then = 0;
    };
    std::optional<AskedSize> asked_size;
};

// What a window that is closed turns into.
enum class CloseOutcome {
    Hidden,   // a window whose page must live on
    Destroy,  // everything else: the caller destroys it
};

// How pages get their web processes. Per window is the program's own way; the others let the
// benchmarks compare.
enum class ProcessModel { PerWindow, Shared, Separate };

struct GtkShell::State {
    const bridge::CommandTable& commands;
    bool automation = false;
    WebKitWebContext* context = nullptr;
    std::string injected_script;
    std::map<std::string, ShellWindow, std::less<>> windows;
    // Windows prepared ahead of use, hidden with their page loaded, by page name.
    std::map<std::string, ShellWindow, std::less<>> spares;
    // What each spare was prepared with, to prepare it again after a use that consumed it.
    struct SpareRequest {
        WindowOptions options;
        bool refill_after_close = false;
        // Kept drawn ahead (concealed) where a compositor can hide it; hidden otherwise.
        bool keep_drawn = false;
        // Made for one use: not prepared again, and destroyed when unused this long.
        std::optional<std::chrono::milliseconds> expires_after;
    };
    std::map<std::string, SpareRequest, std::less<>> spare_requests;
    // The timers that end the spares made for one use, by page name.
    std::map<std::string, guint, std::less<>> spare_expiries;
    guint spare_refill_source = 0;
    // Watches the screen's compositor, without which a spare cannot be kept drawn ahead.
    gulong composited_handler = 0;
    // The benchmarks turn spares off to show what they save.
    bool spares_enabled = true;
    // How pages are drawn: WebKit's default, and no OpenGL compositor in a page's own process,
    // unless the benchmarks name a policy for every page.
    std::optional<WebKitHardwareAccelerationPolicy> acceleration;
    GMainLoop* loop = nullptr;
    int exit_status = 0;
    int automation_windows = 0;
    // Pages are all ours, so isolating them from each other buys little: they share one web process
    // and save the memory of one per window. Editors are the exception (WindowOptions::own_web_process).
    ProcessModel process_model = ProcessModel::PerWindow;
    GtkShell* shell = nullptr;
    std::function<void(std::string_view label, std::string_view page)> window_opened;
    std::function<void(std::string_view label)> window_closed;

    [[nodiscard]] ShellWindow* find(std::string_view label);
    // A window in use or a spare.
    [[nodiscard]] ShellWindow* find_by_view(const WebKitWebView* view);
    [[nodiscard]] ShellWindow* find_by_widget(const GtkWidget* widget);
    // A view of one of our windows (not a WebDriver's) that shares the common web process.
    [[nodiscard]] WebKitWebView* shared_page_view() const;
    // Builds a window with its web view; the caller loads a page into it and files it.
    ShellWindow build_window(const WindowOptions& options);
    ShellWindow& add_window(const WindowOptions& options);
    // Hides the window or leaves it to be destroyed, as its kind asks.
    [[nodiscard]] CloseOutcome close(ShellWindow& window);
    // Drops the window from the books once GTK has destroyed it; answers its label when it was in use.
    std::optional<std::string> forget(const GtkWidget* widget);

    // Spare windows (spare_windows.cpp).
    void prepare_spare(const WindowOptions& options, const SpareOptions& spare);
    // Puts the spare prepared for the page of `options` to use under its label; false when there is none.
    bool adopt_spare(const WindowOptions& options);
    // The page of a spare asks for the address it is put to use with.
    void await_use(ShellWindow& window, ShellReply reply);
    // Maps the view of a spare put to use whose view was held back, revealing the window first when it
    // shows the first look of the use's page at its size.
    void show_held_back_view(ShellWindow& window, const WindowOptions& use);
    // Shows a window in use that was kept drawn ahead; nothing for any other window.
    void reveal(ShellWindow& window);
    // The compositor came or went: spares kept drawn, or not, are made again to suit the screen.
    void composited_changed();
    void destroy_spares();
    // A spare made for one use has waited its time unused: it goes, and is not made again.
    void expire_spare(const std::string& name);
    // Its time no longer runs: the spare was used, or is prepared again with a new time.
    void stop_expiry(const std::string& name);
    // Builds the spare of a page that was asked for and is missing.
    void build_spare(const std::string& name);
    // Prepares the missing spares again a moment later, once the window that used one has its page.
    void refill_spares_later();
    // Tells every page that the window labelled `label` is gone.
    void announce_closed(const std::string& label);
};

// The name of the page in a page address: "overlay.html" of "overlay.html?mode=region".
[[nodiscard]] std::string page_name_of(std::string_view page);
// Spares load their page under this prefix until they are put to use, so that nothing takes a
// waiting window for one in use.
inline constexpr std::string_view spare_page_prefix = "warm-";
// Raises the window and gives it the keyboard. A window shown again (a spare, a hidden toolbar) is
// not newly mapped, and window managers that guard against focus stealing (openbox) refuse a request
// without a time: the X server's current time is the time of the request.
void bring_to_front(GtkWindow* window);
// Applies the visible options of a window that exists already (title, size, place, stacking).
void apply_window_options(GtkWindow* window, const WindowOptions& options);

// Whether `uri` is one of our pages.
[[nodiscard]] bool is_our_page(const char* uri);

// Serves the private scheme: pages, the command bridge and the shell facilities.
void register_page_scheme(GtkShell::State& state);

}  // namespace platform::linux_desktop
