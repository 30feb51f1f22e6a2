/*
 * Starts an Xvfb process and ties its life to an object. The server writes its display number to a
 * pipe once it is ready, so reading a whole line from it gives both the name and the signal to go
 * on. The destructor ends the process.
 */
#include "xvfb_server.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace screencapture::testing {
namespace {

constexpr int kStartTimeoutMs = 20000;

// The guard matters because kill treats 0 and negative ids as groups of processes. Waiting
// afterwards reaps the child and ensures it is gone.
void stop(pid_t pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
}

}  // namespace

std::expected<XvfbServer, std::string> XvfbServer::start(const std::string& screen,
                                                         const std::vector<std::string>& extra_arguments) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    const std::string fd_text = std::to_string(fds[1]);
    std::vector<std::string> arguments = {"Xvfb", "-displayfd", fd_text,     "-screen", "0",
                                          screen, "-noreset",   "-nolisten", "tcp"};
    arguments.insert(arguments.end(), extra_arguments.begin(), extra_arguments.end());
    // Built before fork, so the child need not allocate memory between fork and exec.
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid < 0) return std::unexpected(std::string("fork: ") + std::strerror(errno));
    if (pid == 0) {
        fcntl(fds[1], F_SETFD, 0);  // the one descriptor the server must inherit
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execvp("Xvfb", argv.data());
        // Skips the exit handlers and stdio buffers copied from the parent.
        _exit(127);
    }
    // With this copy closed, a server that dies early shows up as end of file instead of using up
    // the timeout.
    close(fds[1]);

    std::string number;
    pollfd ready{fds[0], POLLIN, 0};
    // The number may arrive in pieces, so reading goes on until the newline. The timeout applies
    // to each wait, not to the whole start.
    while (number.find('\n') == std::string::npos && poll(&ready, 1, kStartTimeoutMs) > 0) {
        char buffer[32];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got <= 0) break;
        number.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    if (number.find('\n') == std::string::npos) {
        stop(pid);
        return std::unexpected("Xvfb did not start with screen " + screen + " (is it installed?)");
    }
    // A line of "99" becomes the display name ":99".
    return XvfbServer(pid, ":" + number.substr(0, number.find('\n')));
}

XvfbServer::XvfbServer(XvfbServer&& other) noexcept : m_pid(other.m_pid), m_display(std::move(other.m_display)) {
    // Leaves the moved-from object nothing to stop, so the server is ended only once.
    other.m_pid = -1;
}

XvfbServer::~XvfbServer() {
    stop(m_pid);
}

}  // namespace screencapture::testing
