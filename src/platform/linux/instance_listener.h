#pragma once

#include <sys/un.h>

#include <expected>
#include <list>
#include <memory>
#include <string>

#include "single_instance.h"

namespace platform::linux_desktop {

// The running program's end of the single-instance channel, served from the GLib main loop. Every
// connection is read without blocking and has one deadline for its whole request: a client that
// trickles its bytes, or sends none, costs a few wake-ups and is then answered with an error and
// closed. Peers of another user are refused before anything of theirs is read.
struct SingleInstance::Listener {
    struct Connection;

    [[nodiscard]] static std::expected<std::unique_ptr<Listener>, std::string> start(const sockaddr_un& address,
                                                                                     LaunchHandler handler);
    ~Listener();

    int fd = -1;
    unsigned source = 0;
    LaunchHandler handler;
    std::list<std::unique_ptr<Connection>> connections;

    void accept_waiting();
    // Sends the answer (best effort: a line always fits a fresh socket's buffer) and forgets the connection.
    void finish(Connection& connection, std::string_view answer);
};

}  // namespace platform::linux_desktop
