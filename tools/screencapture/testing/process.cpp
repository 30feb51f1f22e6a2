/*
 * Runs a child program to its end and gathers its exit status and error text. The child's standard
 * error is tied to a pipe, which is read to end of file before the child is waited for.
 */
#include "process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

extern char** environ;

namespace screencapture::testing {

Outcome run_program(const std::string& program, const std::vector<std::string>& arguments,
                    const std::optional<std::string>& display) {
    std::vector<std::string> environment;
    for (char** variable = environ; *variable != nullptr; ++variable) {
        // Inherited DISPLAY entries are dropped even when a new one follows, so the child never
        // sees two.
        if (std::strncmp(*variable, "DISPLAY=", 8) != 0) environment.emplace_back(*variable);
    }
    if (display) environment.push_back("DISPLAY=" + *display);
    std::vector<std::string> argv_strings = {program};
    argv_strings.insert(argv_strings.end(), arguments.begin(), arguments.end());
    // The pointers refer into the strings, so both string vectors must stay alive and unchanged
    // until the spawn.
    const auto pointers = [](std::vector<std::string>& strings) {
        std::vector<char*> result;
        for (std::string& text : strings) result.push_back(text.data());
        result.push_back(nullptr);
        return result;
    };
    std::vector<char*> argv = pointers(argv_strings);
    std::vector<char*> envp = pointers(environment);

    Outcome outcome;
    int fds[2];
    if (pipe(fds) != 0) return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // While this process held a write end, the read loop would never reach end of file.
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        outcome.error_output = std::strerror(spawned);
        return outcome;
    }
    char buffer[4096];
    // Reading comes before waitpid because a child that fills the pipe blocks until someone drains
    // it.
    for (ssize_t got; (got = read(fds[0], buffer, sizeof buffer)) > 0;) {
        outcome.error_output.append(buffer, static_cast<std::size_t>(got));
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // A child ended by a signal leaves exit_status at -1.
    if (WIFEXITED(status)) outcome.exit_status = WEXITSTATUS(status);
    return outcome;
}

}  // namespace screencapture::testing
