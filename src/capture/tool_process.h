#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace capture {

// Where the screencapture tool is looked for: the folder it is installed in beside the program, then
// the folders of a search path, in order.
struct ToolSearch {
    std::optional<std::filesystem::path> install_folder;
    std::string search_path;  // the text of PATH: folders separated by ':'

    // `<program folder>/../libexec/quorvix-vidirir` (an install, and the build tree alike) and PATH.
    [[nodiscard]] static ToolSearch for_this_program();
};

// The first executable file named `name` in the install folder, then in the search path's folders.
// Nothing when there is none.
[[nodiscard]] std::optional<std::filesystem::path> find_tool(const ToolSearch& search, std::string_view name);

// How a tool run ended.
struct ToolExit {
    bool exited_normally = false;  // false when a signal ended it
    int status = 0;                // the exit status when it exited normally
    [[nodiscard]] bool succeeded() const { return exited_normally && status == 0; }
};

// Runs `program` with `arguments` (no shell is involved) and waits until it has ended. It shares this
// process's standard input, output and error. The error is the system's description of why it could
// not be started.
[[nodiscard]] std::expected<ToolExit, std::string> run_tool(const std::filesystem::path& program,
                                                            const std::vector<std::string>& arguments);

}  // namespace capture
