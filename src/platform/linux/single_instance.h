#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform::linux_desktop {

// One running program per user: the first start holds a lock file and listens on a Unix socket in
// the user's runtime folder; a later start hands its arguments and working folder over, waits for the
// one-line answer ("ok", or "error: " and the reason) and exits.
//
// Nothing a client does can hold up the program: the listener serves each connection from the GLib
// main loop without ever blocking on it, and a request that has not arrived whole within
// `request_deadline` is answered with an error and dropped. A later start gives up on a program that
// does not answer within its own deadline instead of waiting in connect() or read().
class SingleInstance {
public:
    struct Launch {
        std::vector<std::string> arguments;
        std::string working_directory;
    };
    // Carries out a launch; the error goes back to the start that asked, on its answer line.
    using LaunchHandler = std::function<std::expected<void, std::string>(const Launch&)>;

    static constexpr std::chrono::milliseconds request_deadline{2000};
    static constexpr std::chrono::milliseconds connect_deadline{5000};
    static constexpr std::chrono::milliseconds answer_deadline{5000};
    static constexpr std::size_t max_request_bytes = 1 << 20;

    // Takes the lock. Answers an instance that `is_primary()`, or one whose only job is to `forward`.
    [[nodiscard]] static std::expected<SingleInstance, std::string> acquire();

    SingleInstance(SingleInstance&& other) noexcept;
    SingleInstance& operator=(SingleInstance&&) = delete;
    ~SingleInstance();

    [[nodiscard]] bool is_primary() const { return m_lock_fd >= 0; }

    // Primary only: serves later starts from the GLib main loop; peers of another user are refused.
    [[nodiscard]] std::expected<void, std::string> listen(LaunchHandler handler);

    // Secondary only: hands this start's arguments to the running program and answers its verdict.
    [[nodiscard]] std::expected<void, std::string> forward(const Launch& launch) const;

    struct Listener;

private:
    SingleInstance(std::string folder, int lock_fd);

    std::string m_folder;
    int m_lock_fd = -1;
    std::unique_ptr<Listener> m_listener;
};

// The request a start sends, one line of JSON, and its reading. Malformed text is an error, never a
// partial launch.
[[nodiscard]] std::string launch_request_line(const SingleInstance::Launch& launch);
[[nodiscard]] std::expected<SingleInstance::Launch, std::string> parse_launch_request(std::string_view line);

}  // namespace platform::linux_desktop
