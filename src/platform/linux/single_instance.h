#pragma once

#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace platform::linux_desktop {

// One running program per user: the first start holds a lock file and listens on a Unix socket in
// the user's runtime folder; a later start hands its arguments and working folder over and exits.
class SingleInstance {
public:
    struct Launch {
        std::vector<std::string> arguments;
        std::string working_directory;
    };
    using LaunchHandler = std::function<void(const Launch&)>;

    // Takes the lock. Answers an instance that `is_primary()`, or one whose only job is to `forward`.
    [[nodiscard]] static std::expected<SingleInstance, std::string> acquire();

    SingleInstance(SingleInstance&& other) noexcept;
    SingleInstance& operator=(SingleInstance&&) = delete;
    ~SingleInstance();

    [[nodiscard]] bool is_primary() const { return m_lock_fd >= 0; }

    // Primary only: serves later starts from the GLib main loop; peers of another user are refused.
    [[nodiscard]] std::expected<void, std::string> listen(LaunchHandler handler);

    // Secondary only: hands this start's arguments to the running program.
    [[nodiscard]] std::expected<void, std::string> forward(const Launch& launch) const;

private:
    SingleInstance(std::string folder, int lock_fd) : m_folder(std::move(folder)), m_lock_fd(lock_fd) {}

    std::string m_folder;
    int m_lock_fd = -1;
    int m_listen_fd = -1;
    unsigned m_source = 0;
    LaunchHandler m_handler;
};

}  // namespace platform::linux_desktop
