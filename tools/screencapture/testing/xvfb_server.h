#pragma once

#include <sys/types.h>

#include <expected>
#include <string>
#include <vector>

namespace screencapture::testing {

// A private Xvfb for one test. -displayfd lets the server pick a free display number, since other servers
// may run on the machine; -noreset keeps it from resetting when its last client leaves.
class XvfbServer {
public:
    // `screen` is Xvfb's WxHxD; `extra_arguments` are added to its command line (e.g. "-extension", "MIT-SHM").
    [[nodiscard]] static std::expected<XvfbServer, std::string> start(
        const std::string& screen, const std::vector<std::string>& extra_arguments = {});

    XvfbServer(XvfbServer&& other) noexcept;
    XvfbServer& operator=(XvfbServer&&) = delete;
    XvfbServer(const XvfbServer&) = delete;
    ~XvfbServer();

    [[nodiscard]] const std::string& display() const { return m_display; }

private:
    XvfbServer(pid_t pid, std::string display) : m_pid(pid), m_display(std::move(display)) {}

    pid_t m_pid = -1;
    std::string m_display;
};

}  // namespace screencapture::testing
