#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// How a window looks and behaves when it is created. Sizes are logical points of its inner area.
struct WindowOptions {
    std::string label;
    std::string page;  // a page of ours with its query, e.g. "index.html?captureId=…"
    std::string title;
    int width = 800;
    int height = 600;
    std::optional<int> x;
    std::optional<int> y;
    bool center = false;
    bool resizable = true;
    bool decorations = true;
    bool transparent = false;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool visible = true;
    bool focus = true;
    // Closing the window (by its page, the window manager or Alt+F4) only hides it: its page must
    // live as long as the program.
    bool hide_on_close = false;
    // The page runs in a web process of its own, which gives back everything it took when the
    // window goes; other pages share one process.
    bool own_web_process = false;
};

// The desktop shell as the core sees it: windows addressed by label and the broadcast event bus.
// Main thread only, except `broadcast`, which may be called from any thread.
class Shell {
public:
    virtual ~Shell() = default;

    [[nodiscard]] virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;
    [[nodiscard]] virtual bool window_exists(std::string_view label) const = 0;
    // Whether the window is shown; an error when no window has the label.
    [[nodiscard]] virtual std::expected<bool, std::string> window_visible(std::string_view label) const = 0;
    virtual void show_window(std::string_view label) = 0;
    virtual void hide_window(std::string_view label) = 0;
    virtual void focus_window(std::string_view label) = 0;

    // Sends an event to every page; `payload_json` is JSON text ("null" when there is none).
    virtual void broadcast(std::string_view event, std::string_view payload_json) = 0;

    // Ends the event loop; the process exits with `status`.
    virtual void quit(int status) = 0;
};

}  // namespace platform
