#include "instance_listener.h"

#include <glib-unix.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "instance_socket.h"

namespace platform::linux_desktop {
namespace {

using instance_socket::error_line;
using instance_socket::system_error;

// More clients at once than any real use makes; the ones beyond are turned away at once.
constexpr std::size_t max_connections = 32;

bool peer_is_this_user(int fd) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    return getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) == 0 && credentials.uid == getuid();
}

void send_answer(int fd, std::string_view answer) {
    // MSG_NOSIGNAL: a client that has gone must not end the program with SIGPIPE.
    (void)send(fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

// Closing a socket whose client's bytes lie unread makes the kernel report a reset to the client,
// which may then lose the answer; what has arrived is read away first (a bounded amount).
void close_after_answer(int fd) {
    char sink[4096];
    for (int rounds = 0; rounds < 16 && recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0; ++rounds) {
    }
    close(fd);
}

}  // namespace

struct SingleInstance::Listener::Connection {
    Listener* owner = nullptr;
    int fd = -1;
    std::string received;
    unsigned io_source = 0;
    unsigned deadline_source = 0;

    // Reads what has arrived; answers true once the connection has been finished.
    bool read_available() {
        char buffer[4096];
        for (;;) {
            ssize_t got = recv(fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got < 0 && errno == EINTR) continue;
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            if (got < 0) {
                owner->finish(*this, {});
                return true;
            }
            if (got == 0) return complete(received);
            received.append(buffer, static_cast<std::size_t>(got));
            if (std::size_t end = received.find('\n'); end != std::string::npos)
                return complete(std::string_view{received}.substr(0, end));
            if (received.size() > max_request_bytes) {
                owner->finish(*this, error_line("request too large"));
                return true;
            }
        }
    }

    bool complete(std::string_view line) {
        auto launch = parse_launch_request(line);
        if (!launch) {
            owner->finish(*this, error_line(launch.error()));
            return true;
        }
        auto handled = owner->handler ? owner->handler(*launch) : std::expected<void, std::string>{};
        owner->finish(*this, handled ? std::string{instance_socket::ok_line} : error_line(handled.error()));
        return true;
    }
};

std::expected<std::unique_ptr<SingleInstance::Listener>, std::string> SingleInstance::Listener::start(
    const sockaddr_un& address, LaunchHandler handler) {
    auto listener = std::make_unique<Listener>();
    // Holding the lock means no other instance runs: a socket file left by a crash is stale.
    unlink(address.sun_path);
    listener->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener->fd < 0) return std::unexpected(system_error("cannot create the instance socket"));
    mode_t previous = umask(077);
    int bound = bind(listener->fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    umask(previous);
    if (bound != 0 || ::listen(listener->fd, 16) != 0)
        return std::unexpected(system_error("cannot listen on the instance socket"));
    listener->handler = std::move(handler);
    listener->source = g_unix_fd_add(
        listener->fd, G_IO_IN,
        [](int, GIOCondition, gpointer data) -> gboolean {
            static_cast<Listener*>(data)->accept_waiting();
            return G_SOURCE_CONTINUE;
        },
        listener.get());
    return listener;
}

SingleInstance::Listener::~Listener() {
    while (!connections.empty()) finish(*connections.front(), {});
    if (source) g_source_remove(source);
    if (fd >= 0) close(fd);
}

void SingleInstance::Listener::accept_waiting() {
    for (;;) {
        int client = accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) return;
        if (!peer_is_this_user(client)) {
            send_answer(client, error_line("refused: the request comes from another user"));
            close_after_answer(client);
            continue;
        }
        if (connections.size() >= max_connections) {
            send_answer(client, error_line("too many requests at once"));
            close_after_answer(client);
            continue;
        }
        auto& connection = *connections.emplace_back(std::make_unique<Connection>());
        connection.owner = this;
        connection.fd = client;
        connection.io_source = g_unix_fd_add(
            client, GIOCondition(G_IO_IN | G_IO_HUP | G_IO_ERR),
            [](int, GIOCondition, gpointer data) -> gboolean {
                return static_cast<Connection*>(data)->read_available() ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
            },
            &connection);
        connection.deadline_source = g_timeout_add(
            static_cast<unsigned>(request_deadline.count()),
            [](gpointer data) -> gboolean {
                auto* late = static_cast<Connection*>(data);
                late->owner->finish(*late, error_line("the request did not arrive in time"));
                return G_SOURCE_REMOVE;
            },
            &connection);
    }
}

void SingleInstance::Listener::finish(Connection& connection, std::string_view answer) {
    // Removing a source from inside its own callback is allowed; the callback then only returns.
    if (connection.io_source) g_source_remove(connection.io_source);
    if (connection.deadline_source) g_source_remove(connection.deadline_source);
    if (!answer.empty()) send_answer(connection.fd, answer);
    close_after_answer(connection.fd);
    connections.remove_if([&](const std::unique_ptr<Connection>& item) { return item.get() == &connection; });
}

}  // namespace platform::linux_desktop
