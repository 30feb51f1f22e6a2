/*
 * Window calls look their label up afresh in the shared shell state, so no window pointer is kept
 * between calls; for an unknown label the commands do nothing and the queries answer false or
 * zeros. Window creation and broadcasts go back through the shell that the state points to. Places
 * and sizes go in as GTK's logical units but are read back multiplied by the scale factor.
 */
#pragma once

#include "gtk_shell.h"
#include "platform/shell_operations.h"

namespace platform::linux_desktop {

// The shell operations on the GTK shell's windows, monitors and dialogs. Holds nothing but the
// shell's state, so one may be made for each call; what answers later owns what it needs.
class GtkShellOperations final : public ShellOperations {
public:
    explicit GtkShellOperations(GtkShell::State& state) : m_state(state) {}

    // Logical units, unlike `primary_monitor`: at scale 2, a width of 1920 here is 3840 there.
    [[nodiscard]] std::vector<ScreenArea> monitor_areas() const override;
    [[nodiscard]] std::optional<MonitorInfo> primary_monitor() const override;
    [[nodiscard]] DesktopSession desktop_session() const override;

    [[nodiscard]] std::expected<void, std::string> create_window(const WindowOptions& options) override;
    void prepare_window(const WindowOptions& options, const SpareOptions& spare) override;
    // Also finds spares, which `window_exists` does not; on false, `answer` is dropped uncalled.
    [[nodiscard]] bool await_use(std::string_view caller, ShellReply answer) override;

    [[nodiscard]] bool window_exists(std::string_view label) const override;
    [[nodiscard]] std::vector<std::string> window_labels() const override;
    [[nodiscard]] bool window_visible(std::string_view label) const override;
    void show_window(std::string_view label) override;
    void hide_window(std::string_view label) override;
    // For an unknown label `hidden` is never called.
    void hide_window_off_screen(std::string_view label, std::chrono::milliseconds within,
                                std::function<void()> hidden) override;
    void focus_window(std::string_view label) override;
    void close_window(std::string_view label) override;
    void center_window(std::string_view label) override;
    // Records the asked size and the current one, which `move_window` compares: while GTK still
    // reports the old 400 high, a bar asked to be 100 is placed as 100.
    void resize_window(std::string_view label, WindowSize size) override;
    // An unknown label counts as success; the error comes only from working out the place.
    [[nodiscard]] std::expected<void, std::string> move_window(std::string_view label, double x, double y) override;
    void set_always_on_top(std::string_view label, bool on_top) override;
    void set_on_all_workspaces(std::string_view label, bool on_all) override;
    [[nodiscard]] bool start_move_drag(std::string_view label) override;
    [[nodiscard]] WindowPlace window_position(std::string_view label) const override;
    [[nodiscard]] WindowSize window_inner_size(std::string_view label) const override;

    [[nodiscard]] std::expected<void, std::string> open_url(const std::string& address) override;

    void show_open_dialog(std::string_view caller, const OpenDialogOptions& options,
                          std::function<void(std::optional<std::vector<std::string>> paths)> chosen) override;
    void show_save_dialog(std::string_view caller, const SaveDialogOptions& options,
                          std::function<void(std::optional<std::string> path)> chosen) override;
    void show_message_box(std::string_view caller, const MessageBoxOptions& options,
                          std::function<void(std::optional<std::string> button)> pressed) override;

    void broadcast(std::string_view event, std::string_view payload_json) override;

private:
    GtkShell::State& m_state;
};

}  // namespace platform::linux_desktop
