#pragma once

#include <expected>
#include <string>
#include <vector>

namespace app {

struct CommandLine {
    enum class Action { Run, PrintVersion, PrintHelp };
    Action action = Action::Run;
    bool automation = false;
    // Addresses of the "quorvix" scheme this start was asked to open.
    std::vector<std::string> deep_links;
};

[[nodiscard]] std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& arguments);
[[nodiscard]] std::string usage_text();

}  // namespace app
