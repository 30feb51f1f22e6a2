#pragma once

// The desktop facilities our pages call by name (POST /shell/<operation>): windows by label, the
// monitors, the kind of session, native dialogs, the user's browser and the broadcast event bus, as
// typed calls. `run_shell_operation` (shell_operation_router.h) turns a page's call into one of
// these and writes the reply, so the decoding is tested against a fake of this interface while the
// toolkit's work lives in the implementation (platform/linux/gtk_shell_operations.cpp).

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "platform/window_bounds.h"

namespace platform {

// How a shell call is answered: `ok` with the JSON text of the result, or not with the JSON string
// of the error. Called exactly once, possibly later (dialogs, a spare's use, a window leaving the
// screen), always on the main thread.
using ShellReply = std::function<void(bool ok, std::string json_text)>;

// A file type the user may pick in a file dialog: "Images" with {"png", "jpg"}.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;
};

struct OpenDialogOptions {
    std::string title;
    bool multiple = false;
    bool directory = false;                   // a folder is chosen, and the filters do not apply
    std::optional<std::string> default_path;  // the folder the dialog opens in
    std::vector<FileFilter> filters;
};

struct SaveDialogOptions {
    std::string title;
    // A file name, or a path whose folder the dialog opens in.
    std::optional<std::string> default_path;
    std::vector<FileFilter> filters;
};

enum class MessageKind { Info, Warning, Error };

struct MessageBoxOptions {
    std::string title;
    std::string message;
    MessageKind kind = MessageKind::Info;
    // The buttons' labels in the order they are shown; at least one, the last is the default.
    std::vector<std::string> buttons;
};

// A monitor's place and size in device pixels, with the scale of its logical points.
struct MonitorInfo {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    int scale_factor = 1;
};

// How a window prepared ahead of use is kept and replaced.
struct SpareOptions {
    // The next one is prepared only once the used one has closed.
    bool one_at_a_time = false;
    // Kept drawn ahead where a compositor can hide it, and shown by its page.
    bool keep_drawn = false;
    // Made for one use that is about to come (a capture being selected, a pointer over a button): it
    // is not prepared again after that use, and goes when it is not used within this long. Preparing
    // it again while it waits gives it this long again.
    std::optional<std::chrono::milliseconds> expires_after;
};

enum class DesktopSession {
    X11,
    Wayland,  // the compositor alone places windows and the screen is read through the portal
};

// Main thread only. A window operation names a window by its label; the router calls it only for a
// label `window_exists` confirmed in the same call, and an implementation does nothing for another.
class ShellOperations {
public:
    virtual ~ShellOperations() = default;

    // Every monitor in the logical points windows are placed in; never empty.
    [[nodiscard]] virtual std::vector<ScreenArea> monitor_areas() const = 0;
    // The primary monitor (or the first), none without a display.
    [[nodiscard]] virtual std::optional<MonitorInfo> primary_monitor() const = 0;
    [[nodiscard]] virtual DesktopSession desktop_session() const = 0;

    // Options come checked: a label, a page of ours, a size and place within the monitors.
    [[nodiscard]] virtual std::expected<void, std::string> create_window(const WindowOptions& options) = 0;
    // Prepares a hidden window on the page of `options` for the next window created on that page,
    // kept and replaced as `spare` says.
    virtual void prepare_window(const WindowOptions& options, const SpareOptions& spare) = 0;
    // Answers the address the caller's window (in use or a spare) was put to use with, as
    // {"url": …}, at once or once it is put to use; null for a window opened the ordinary way.
    // False, with `answer` dropped, when the caller has no window.
    [[nodiscard]] virtual bool await_use(std::string_view caller, ShellReply answer) = 0;

    [[nodiscard]] virtual bool window_exists(std::string_view label) const = 0;
    [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;
    [[nodiscard]] virtual bool window_visible(std::string_view label) const = 0;
    // Shows the window; one kept drawn ahead is revealed.
    virtual void show_window(std::string_view label) = 0;
    virtual void hide_window(std::string_view label) = 0;
    // Hides the window and calls `hidden` once it is really off the screen, `within` at the latest.
    virtual void hide_window_off_screen(std::string_view label, std::chrono::milliseconds within,
                                        std::function<void()> hidden) = 0;
    virtual void focus_window(std::string_view label) = 0;
    // Hides the window or destroys it, as its kind asks. Destroying the caller's own window ends
    // its page: the router answers before it calls this.
    virtual void close_window(std::string_view label) = 0;
    // Centred on the primary monitor's work area.
    virtual void center_window(std::string_view label) = 0;
    // `size` comes within the monitors, in logical points. A window that is not resizable keeps it.
    virtual void resize_window(std::string_view label, WindowSize size) = 0;
    // Moves the window as close to (x, y), in logical points, as keeps it within the monitors; the
    // error of window_place_within for numbers that are no place.
    [[nodiscard]] virtual std::expected<void, std::string> move_window(std::string_view label, double x, double y) = 0;
    virtual void set_always_on_top(std::string_view label, bool on_top) = 0;
    virtual void set_on_all_workspaces(std::string_view label, bool on_all) = 0;
    // Hands a move of the window to the window manager while the primary button is held; whether
    // the move started.
    [[nodiscard]] virtual bool start_move_drag(std::string_view label) = 0;
    // The window's place and inner size read back, in device pixels.
    [[nodiscard]] virtual WindowPlace window_position(std::string_view label) const = 0;
    [[nodiscard]] virtual WindowSize window_inner_size(std::string_view label) const = 0;

    // Opens a web, mail or telephone address in the user's application for it; the error is the
    // desktop's description of why it could not.
    [[nodiscard]] virtual std::expected<void, std::string> open_url(const std::string& address) = 0;

    // Native dialogs over the caller's window when it is shown. Each answers once, later: the chosen
    // paths (one unless `multiple`), the chosen path, or the pressed button's label; none when the
    // user closed the dialog.
    virtual void show_open_dialog(std::string_view caller, const OpenDialogOptions& options,
                                  std::function<void(std::optional<std::vector<std::string>> paths)> chosen) = 0;
    virtual void show_save_dialog(std::string_view caller, const SaveDialogOptions& options,
                                  std::function<void(std::optional<std::string> path)> chosen) = 0;
    virtual void show_message_box(std::string_view caller, const MessageBoxOptions& options,
                                  std::function<void(std::optional<std::string> button)> pressed) = 0;

    // Sends an event to every page; `payload_json` is JSON text, passed on as it is.
    virtual void broadcast(std::string_view event, std::string_view payload_json) = 0;
};

}  // namespace platform
