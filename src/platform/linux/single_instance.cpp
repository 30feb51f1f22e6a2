/*
 * Decides through an exclusive lock on one file whether this process is the running program, and
 * turns a launch into request text and back. `acquire` comes first and settles the role: a held
 * descriptor makes a primary, -1 a secondary. A primary then calls `listen`, which builds its
 * listener on a socket address taken from the same folder as the lock.
 */
#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "instance_listener.h"
#include "instance_socket.h"
#include "json/json.h"

namespace platform::linux_desktop {

using instance_socket::system_error;

std::expected<SingleInstance, std::string> SingleInstance::acquire() {
    auto folder = instance_socket::runtime_folder();
    if (!folder) return std::unexpected(folder.error());
    std::string lock_path = *folder + "/" + instance_socket::lock_name;
    // Close-on-exec matters because a child that inherited the descriptor would keep the lock held
    // after this process ends. A symbolic link in place of the lock file makes the open fail.
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(system_error("cannot open " + lock_path));
    // The kernel drops the lock when the descriptor closes or the process dies, so a lock file
    // left behind does not block the next start.
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return SingleInstance{*folder, fd};
    // Saved because `close` may overwrite errno, which both the test below and the error text
    // need.
    int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) {
        errno = error;
        return std::unexpected(system_error("cannot lock " + lock_path));
    }
    return SingleInstance{*folder, -1};
}

SingleInstance::SingleInstance(std::string folder, int lock_fd) : m_folder(std::move(folder)), m_lock_fd(lock_fd) {}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_lock_fd(std::exchange(other.m_lock_fd, -1)),
      m_listener(std::move(other.m_listener)) {}

SingleInstance::~SingleInstance() {
    // The listener goes before the lock: members are destroyed only after this body, so otherwise
    // a new primary could take the lock while the old listener still existed.
    m_listener.reset();
    if (m_lock_fd >= 0) close(m_lock_fd);
}

std::expected<void, std::string> SingleInstance::listen(LaunchHandler handler) {
    auto address = instance_socket::socket_address(m_folder);
    if (!address) return std::unexpected(address.error());
    auto listener = Listener::start(*address, std::move(handler));
    if (!listener) return std::unexpected(listener.error());
    m_listener = std::move(*listener);
    return {};
}

std::string launch_request_line(const SingleInstance::Launch& launch) {
    json::Value::Array arguments;
    for (const auto& argument : launch.arguments) arguments.emplace_back(argument);
    json::Value::Object message;
    message.emplace_back("args", json::Value{std::move(arguments)});
    message.emplace_back("cwd", json::Value{launch.working_directory});
    // JSON text escapes every control character, so the request is one line.
    return json::write(json::Value{std::move(message)}) + "\n";
}

std::expected<SingleInstance::Launch, std::string> parse_launch_request(std::string_view line) {
    const std::string malformed = "malformed request";
    auto parsed = json::parse(line);
    if (!parsed || !parsed->is_object()) return std::unexpected(malformed + ": not a JSON object");
    SingleInstance::Launch launch;
    const json::Value* arguments = parsed->find("args");
    if (!arguments || !arguments->is_array()) return std::unexpected(malformed + ": `args` is not an array");
    for (const json::Value& argument : arguments->as_array()) {
        if (!argument.is_string()) return std::unexpected(malformed + ": an argument is not a string");
        if (argument.as_string().find('\0') != std::string::npos)
            return std::unexpected(malformed + ": an argument holds a NUL character");
        launch.arguments.push_back(argument.as_string());
    }
    const json::Value* cwd = parsed->find("cwd");
    if (!cwd || !cwd->is_string()) return std::unexpected(malformed + ": `cwd` is not a string");
    launch.working_directory = cwd->as_string();
    return launch;
}

}  // namespace platform::linux_desktop
