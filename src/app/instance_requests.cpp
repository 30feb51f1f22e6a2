/*
 * Turns a command line into toolbar events, deep link handling or a second-launch notice.
 * Arguments from a later start are parsed and then take the same path as the program's own line.
 * Capture and open events go through one sender that queues them until the toolbar page is ready,
 * while deep links and second launches go to their handlers at once.
 */
#include "instance_requests.h"

#include "app/deep_links.h"
#include "app/image_files.h"
#include "json/json.h"

namespace app {
namespace {

std::string string_array(const std::vector<std::string>& items) {
    json::Value::Array array;
    for (const auto& item : items) array.emplace_back(item);
    return json::write(json::Value{std::move(array)});
}

}  // namespace

InstanceRequests::InstanceRequests(platform::Shell& shell, RunLater run_later)
    : m_shell(shell), m_run_later(std::move(run_later)) {}

// The flag is set and the queue emptied before the first broadcast, so an event sent during the
// loop goes out directly instead of changing the list being walked.
void InstanceRequests::toolbar_ready() {
    m_toolbar_ready = true;
    for (auto& [event, payload] : std::exchange(m_waiting, {})) m_shell.broadcast(event, payload);
}

void InstanceRequests::send(std::string event, std::string payload_json) {
    if (m_toolbar_ready) {
        m_shell.broadcast(event, payload_json);
    } else {
        m_waiting.emplace_back(std::move(event), std::move(payload_json));
    }
}

std::expected<void, std::string> InstanceRequests::handle_arguments(const std::vector<std::string>& arguments,
                                                                    const std::string& working_directory) {
    auto line = parse_command_line(arguments);
    if (!line) return std::unexpected(line.error());
    return handle(*line, working_directory, false);
}

std::expected<void, std::string> InstanceRequests::handle(const CommandLine& line, const std::string& working_directory,
                                                          bool first_start) {
    using Action = CommandLine::Action;
    switch (line.action) {
        case Action::PrintVersion:
        case Action::PrintHelp:
        case Action::CaptureToFile:
            // A start does these itself and never hands them over.
            return std::unexpected("the running program does not take this request");
        case Action::Run:
            // Links take the place of the second-launch notice: a later start that carries links
            // does not also reach that call.
            if (!line.deep_links.empty()) {
                handle_deep_link_notification(string_array(line.deep_links), m_shell);
            } else if (!first_start) {
                handle_second_launch(m_shell);
            }
            return {};
        case Action::Capture: {
            std::string payload = json::quote(capture_trigger_payload(line.capture_kind));
            if (line.delay_seconds == 0) {
                send("capture-trigger", std::move(payload));
            } else {
                // Readiness is checked when the delay ends, so a capture that comes due before the
                // page has loaded still joins the queue. The task keeps this, so the object must
                // outlive the delay.
                m_run_later(std::chrono::seconds(line.delay_seconds),
                            [this, payload] { send("capture-trigger", payload); });
            }
            return {};
        }
        case Action::Open: {
            // Files are checked before anything is sent, so one bad file also holds back the deep
            // links of the same request.
            auto files = resolve_image_files(line.files, working_directory);
            if (!files) return std::unexpected(files.error());
            if (!line.deep_links.empty()) handle_deep_link_notification(string_array(line.deep_links), m_shell);
            send("open-files", string_array(*files));
            return {};
        }
    }
    return std::unexpected("unknown request");
}

}  // namespace app
