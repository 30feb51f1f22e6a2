#pragma once

// The shell's internal state, shared by the files that make up the GTK shell.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "bridge/command_table.h"
#include "gtk_shell.h"

namespace platform::linux_desktop {

inline constexpr std::string_view page_scheme = "quorvix-app";
inline constexpr std::string_view page_origin = "quorvix-app://localhost";

struct ShellWindow {
    std::string label;
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    bool resizable = true;
};

struct GtkShell::State {
    const bridge::CommandTable& commands;
    bool automation = false;
    WebKitWebContext* context = nullptr;
    std::string injected_script;
    std::map<std::string, ShellWindow, std::less<>> windows;
    GMainLoop* loop = nullptr;
    int exit_status = 0;
    int automation_windows = 0;
    // Whether the windows' pages share one web process. Pages are all ours, so isolating them from
    // each other buys little; sharing saves the memory of a web process per window.
    bool shared_process = true;
    GtkShell* shell = nullptr;

    [[nodiscard]] ShellWindow* find(std::string_view label);
    [[nodiscard]] const ShellWindow* find_by_view(const WebKitWebView* view) const;
    // A view of one of our windows (not a WebDriver's), to share its web process.
    [[nodiscard]] WebKitWebView* any_page_view() const;
    // Builds a window with its web view; the caller loads a page into it.
    ShellWindow& add_window(const WindowOptions& options);
};

// Whether `uri` is one of our pages.
[[nodiscard]] bool is_our_page(const char* uri);

// Serves the private scheme: pages, the command bridge and the shell facilities.
void register_page_scheme(GtkShell::State& state);

// The shell facilities pages call under /shell/<operation>. `reply` may be called later (dialogs).
struct ShellCall {
    GtkShell::State& state;
    std::string caller;  // the label of the window whose page called
    std::string_view operation;
    std::string_view body;
    std::function<void(bool ok, std::string json)> reply;
};
void run_shell_operation(ShellCall call);

}  // namespace platform::linux_desktop
