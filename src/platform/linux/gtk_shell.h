#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/command_table.h"
#include "platform/shell.h"

namespace platform::linux_desktop {

// The desktop shell on GTK 3 and WebKitGTK: windows addressed by label, each holding one web view
// that shows a page of ours served over a private URI scheme, the command bridge and the shell
// facilities the pages call, and the broadcast event bus. Main thread only, except `broadcast`.
class GtkShell final : public Shell {
public:
    struct Options {
        const bridge::CommandTable& commands;
        // Allows a WebDriver session to drive the windows; only for a start made for automation.
        bool automation = false;
        // Told when a window is opened on a page (with its address) and when it has gone.
        std::function<void(std::string_view label, std::string_view page)> window_opened = nullptr;
        std::function<void(std::string_view label)> window_closed = nullptr;
    };

    // Call after gtk_init().
    [[nodiscard]] static std::expected<std::unique_ptr<GtkShell>, std::string> create(Options options);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    [[nodiscard]] std::expected<void, std::string> create_window(const WindowOptions& options) override;
    [[nodiscard]] bool window_exists(std::string_view label) const override;
    [[nodiscard]] std::expected<bool, std::string> window_visible(std::string_view label) const override;
    void show_window(std::string_view label) override;
    void hide_window(std::string_view label) override;
    void focus_window(std::string_view label) override;
    void broadcast(std::string_view event, std::string_view payload_json) override;
    void quit(int status) override;

    // Calls `callback` once, when the page of the window `label` has finished loading and its scripts
    // have run (at once when it already has). Nothing happens for a label without a window.
    void when_page_loaded(std::string_view label, std::function<void()> callback);

    // Runs the event loop until `quit`; answers the exit status.
    int run();

    struct State;

private:
    explicit GtkShell(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

}  // namespace platform::linux_desktop
