#include "single_instance.h"

#include <fcntl.h>
#include <glib-unix.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>

#include "json/json.h"

namespace platform::linux_desktop {
namespace {

constexpr const char* lock_name = "quorvix-vidirir.lock";
constexpr const char* socket_name = "quorvix-vidirir.sock";
constexpr std::size_t max_message = 1 << 20;

std::string system_error(std::string_view what) {
    return std::string{what} + ": " + std::strerror(errno);
}

// The runtime folder, or a private one under /tmp that must belong to us and be no link.
std::expected<std::string, std::string> runtime_folder() {
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && g_path_is_absolute(runtime))
        return std::string{runtime};
    std::string folder = "/tmp/quorvix-vidirir-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(system_error("cannot create " + folder));
    struct stat info {};
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        return std::unexpected(folder + " is not a private folder of this user");
    }
    return folder;
}

std::expected<sockaddr_un, std::string> socket_address(const std::string& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/" + socket_name;
    if (path.size() >= sizeof address.sun_path) return std::unexpected("the socket path is too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid();
}

std::optional<SingleInstance::Launch> read_launch(int fd) {
    std::string message;
    char buffer[4096];
    for (;;) {
        ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        message.append(buffer, static_cast<std::size_t>(got));
        if (message.size() > max_message) return std::nullopt;
    }
    auto parsed = json::parse(message);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    SingleInstance::Launch launch;
    if (const json::Value* arguments = parsed->find("args"); arguments && arguments->is_array()) {
        for (const json::Value& argument : arguments->as_array()) {
            if (argument.is_string()) launch.arguments.push_back(argument.as_string());
        }
    }
    if (const json::Value* cwd = parsed->find("cwd"); cwd && cwd->is_string())
        launch.working_directory = cwd->as_string();
    return launch;
}

}  // namespace

std::expected<SingleInstance, std::string> SingleInstance::acquire() {
    auto folder = runtime_folder();
    if (!folder) return std::unexpected(folder.error());
    std::string lock_path = *folder + "/" + lock_name;
    int fd = open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return std::unexpected(system_error("cannot open " + lock_path));
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return SingleInstance{*folder, fd};
    int error = errno;
    close(fd);
    if (error != EWOULDBLOCK) {
        errno = error;
        return std::unexpected(system_error("cannot lock " + lock_path));
    }
    return SingleInstance{*folder, -1};
}

SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : m_folder(std::move(other.m_folder)),
      m_lock_fd(std::exchange(other.m_lock_fd, -1)),
      m_listen_fd(std::exchange(other.m_listen_fd, -1)),
      m_source(std::exchange(other.m_source, 0u)),
      m_handler(std::move(other.m_handler)) {}

SingleInstance::~SingleInstance() {
    if (m_source) g_source_remove(m_source);
    if (m_listen_fd >= 0) close(m_listen_fd);
    if (m_lock_fd >= 0) close(m_lock_fd);
}

std::expected<void, std::string> SingleInstance::listen(LaunchHandler handler) {
    auto address = socket_address(m_folder);
    if (!address) return std::unexpected(address.error());
    // Holding the lock means no other instance runs: a socket file left by a crash is stale.
    unlink(address->sun_path);
    m_listen_fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listen_fd < 0) return std::unexpected(system_error("cannot create the instance socket"));
    mode_t previous = umask(077);
    int bound = bind(m_listen_fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address);
    umask(previous);
    if (bound != 0 || ::listen(m_listen_fd, 8) != 0)
        return std::unexpected(system_error("cannot listen on the instance socket"));
    m_handler = std::move(handler);
    m_source = g_unix_fd_add(
        m_listen_fd, G_IO_IN,
        [](int fd, GIOCondition, gpointer data) -> gboolean {
            auto* self = static_cast<SingleInstance*>(data);
            int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return G_SOURCE_CONTINUE;
            timeval timeout{.tv_sec = 2, .tv_usec = 0};
            setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            std::optional<Launch> launch;
            if (peer_is_this_user(client)) launch = read_launch(client);
            close(client);
            if (launch && self->m_handler) self->m_handler(*launch);
            return G_SOURCE_CONTINUE;
        },
        this);
    return {};
}

std::expected<void, std::string> SingleInstance::forward(const Launch& launch) const {
    auto address = socket_address(m_folder);
    if (!address) return std::unexpected(address.error());
    json::Value::Array arguments;
    for (const auto& argument : launch.arguments) arguments.emplace_back(argument);
    json::Value::Object message;
    message.emplace_back("args", json::Value{std::move(arguments)});
    message.emplace_back("cwd", json::Value{launch.working_directory});
    std::string text = json::write(json::Value{std::move(message)});

    // The running program may still be starting: it holds the lock before it listens.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return std::unexpected(system_error("cannot create a socket"));
        if (connect(fd, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            std::string_view rest{text};
            while (!rest.empty()) {
                ssize_t sent = write(fd, rest.data(), rest.size());
                if (sent < 0 && errno == EINTR) continue;
                if (sent <= 0) break;
                rest.remove_prefix(static_cast<std::size_t>(sent));
            }
            close(fd);
            if (!rest.empty()) return std::unexpected("the running program did not take the arguments");
            return {};
        }
        close(fd);
        if (std::chrono::steady_clock::now() > deadline)
            return std::unexpected(system_error("cannot reach the running program"));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

}  // namespace platform::linux_desktop
