#include "capture/tool_process.h"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

extern char** environ;

namespace capture {
namespace {

bool is_executable_file(const std::filesystem::path& candidate) {
    struct stat info {};
    return ::stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(candidate.c_str(), X_OK) == 0;
}

}  // namespace

ToolSearch ToolSearch::for_this_program() {
    ToolSearch search;
    std::error_code error;
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) search.install_folder = program.parent_path().parent_path() / "libexec" / "quorvix-vidirir";
    const char* path = std::getenv("PATH");
    // The same default the C library's own program search uses when PATH is unset.
    search.search_path = path != nullptr ? path : "/bin:/usr/bin";
    return search;
}

std::optional<std::filesystem::path> find_tool(const ToolSearch& search, std::string_view name) {
    if (search.install_folder) {
        auto candidate = *search.install_folder / name;
        if (is_executable_file(candidate)) return candidate;
    }
    std::string_view rest = search.search_path;
    while (true) {
        const auto colon = rest.find(':');
        const std::string_view folder = rest.substr(0, colon);
        // An empty entry means the current folder, as for the shell.
        auto candidate = std::filesystem::path(folder.empty() ? "." : folder) / name;
        if (is_executable_file(candidate)) return candidate;
        if (colon == std::string_view::npos) return std::nullopt;
        rest.remove_prefix(colon + 1);
    }
}

std::expected<ToolExit, std::string> run_tool(const std::filesystem::path& program,
                                              const std::vector<std::string>& arguments) {
    std::vector<std::string> words;
    words.reserve(arguments.size() + 1);
    words.push_back(program.filename().string());
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    pid_t child = 0;
    // posix_spawn reports a failed exec as its own result, so "cannot start" never looks like an exit.
    if (const int error = ::posix_spawn(&child, program.c_str(), nullptr, nullptr, argv.data(), environ); error != 0) {
        return std::unexpected(std::string(std::strerror(error)));
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        // The tool did start; an end we cannot learn is not a success.
        if (errno != EINTR) return ToolExit{};
    }
    if (WIFEXITED(status)) return ToolExit{.exited_normally = true, .status = WEXITSTATUS(status)};
    return ToolExit{};
}

}  // namespace capture
