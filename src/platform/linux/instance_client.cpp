// A later start's end of the single-instance channel: reach the running program, hand it the request
// and wait for its answer, each step within a deadline, so that a program that hangs cannot hang the
// starts that come after it.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "instance_socket.h"
#include "single_instance.h"

namespace platform::linux_desktop {
namespace {

using Clock = std::chrono::steady_clock;
using instance_socket::milliseconds_until;
using instance_socket::system_error;

class Socket {
public:
    explicit Socket(int fd) : m_fd(fd) {}
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (m_fd >= 0) close(m_fd);
    }
    [[nodiscard]] int fd() const { return m_fd; }

private:
    int m_fd;
};

// Waits until `fd` is ready for `events` or the deadline passes; false on the deadline.
bool wait_for(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{.fd = fd, .events = events, .revents = 0};
        int ready = poll(&entry, 1, milliseconds_until(deadline));
        if (ready < 0 && errno == EINTR) continue;
        return ready > 0;
    }
}

// A connected socket. The running program may still be starting (it takes the lock before it
// listens), or its queue of connections may be full because it hangs: both are tried again until
// the deadline. A non-blocking socket never waits inside connect().
std::expected<int, std::string> connect_before(const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return std::unexpected(system_error("cannot create a socket"));
        int connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (connected == 0) return fd;
        int error = errno;
        if (error == EINPROGRESS && wait_for(fd, POLLOUT, deadline)) {
            int pending = 0;
            socklen_t length = sizeof pending;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &pending, &length) == 0 && pending == 0) return fd;
            error = pending;
        }
        close(fd);
        if (Clock::now() >= deadline) {
            errno = error;
            return std::unexpected(system_error("cannot reach the running program"));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(50, milliseconds_until(deadline))));
    }
}

std::expected<void, std::string> send_before(int fd, std::string_view text, Clock::time_point deadline) {
    while (!text.empty()) {
        ssize_t sent = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLOUT, deadline)) return std::unexpected("the running program does not answer");
            continue;
        }
        if (sent < 0) return std::unexpected(system_error("the running program did not take the request"));
        text.remove_prefix(static_cast<std::size_t>(sent));
    }
    shutdown(fd, SHUT_WR);
    return {};
}

std::expected<std::string, std::string> answer_before(int fd, Clock::time_point deadline) {
    std::string answer;
    char buffer[512];
    for (;;) {
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (!wait_for(fd, POLLIN, deadline)) return std::unexpected("the running program does not answer");
            continue;
        }
        if (got < 0) return std::unexpected(system_error("no answer from the running program"));
        if (got == 0) break;
        answer.append(buffer, static_cast<std::size_t>(got));
        if (answer.find('\n') != std::string::npos || answer.size() > 4096) break;
    }
    if (std::size_t end = answer.find('\n'); end != std::string::npos) answer.resize(end);
    return answer;
}

}  // namespace

std::expected<void, std::string> SingleInstance::forward(const Launch& launch) const {
    auto address = instance_socket::socket_address(m_folder);
    if (!address) return std::unexpected(address.error());
    auto connected = connect_before(*address, Clock::now() + connect_deadline);
    if (!connected) return std::unexpected(connected.error());
    Socket socket{*connected};
    auto deadline = Clock::now() + answer_deadline;
    auto sent = send_before(socket.fd(), launch_request_line(launch), deadline);
    // A program that refuses a request answers before reading it: its reason is worth more than
    // the broken pipe the refusal leaves behind.
    auto answer = answer_before(socket.fd(), deadline);
    if (!sent && (!answer || answer->empty())) return std::unexpected(sent.error());
    if (!answer) return std::unexpected(answer.error());
    std::string_view line{*answer};
    if (line == instance_socket::ok_line.substr(0, instance_socket::ok_line.size() - 1)) return {};
    if (line.starts_with(instance_socket::error_prefix))
        return std::unexpected(std::string{line.substr(instance_socket::error_prefix.size())});
    return std::unexpected("the running program gave no answer");
}

}  // namespace platform::linux_desktop
