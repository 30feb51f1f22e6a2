#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line.h"
#include "platform/shell.h"

namespace app {

// What the running program does with a start's command line, its own or one handed over by a later
// start: bring the toolbar forward, follow deep links, start a capture exactly as the tray does
// ("capture-trigger"), or open image files in the editor ("open-files"). Events wait until the
// toolbar page listens, so that a request that started the program is not lost while it loads.
class InstanceRequests {
public:
    // Runs `task` on the main loop after `delay`.
    using RunLater = std::function<void(std::chrono::seconds delay, std::function<void()> task)>;

    InstanceRequests(platform::Shell& shell, RunLater run_later);

    // The toolbar page has loaded and listens; sends what waited for it.
    void toolbar_ready();

    // A command line as a later start hands it over. The error is the answer line's reason.
    [[nodiscard]] std::expected<void, std::string> handle_arguments(const std::vector<std::string>& arguments,
                                                                    const std::string& working_directory);

    // A parsed command line. `first_start` is true for the program's own: it then only does what
    // was asked beyond starting (a plain start shows nothing more).
    [[nodiscard]] std::expected<void, std::string> handle(const CommandLine& line, const std::string& working_directory,
                                                          bool first_start);

private:
    void send(std::string event, std::string payload_json);

    platform::Shell& m_shell;
    RunLater m_run_later;
    bool m_toolbar_ready = false;
    std::vector<std::pair<std::string, std::string>> m_waiting;
};

}  // namespace app
