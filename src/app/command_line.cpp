#include "command_line.h"

#include "deep_links.h"

namespace app {

std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (const std::string& argument : arguments) {
        if (argument == "--version" || argument == "-V") {
            line.action = CommandLine::Action::PrintVersion;
        } else if (argument == "--help" || argument == "-h") {
            line.action = CommandLine::Action::PrintHelp;
        } else if (argument == "--automation") {
            line.automation = true;
        } else if (is_deep_link(argument)) {
            line.deep_links.push_back(argument);
        } else {
            return std::unexpected("unknown argument: " + argument);
        }
    }
    return line;
}

std::string usage_text() {
    return "Usage: quorvix-vidirir [OPTION…] [quorvix:URL…]\n"
           "Capture the screen, a region or the active window, annotate it and share it.\n"
           "\n"
           "The program lives in the tray and behind the hotkeys Ctrl+Shift+S (region),\n"
           "Ctrl+Shift+F (full screen) and Ctrl+Shift+W (active window). Starting it again\n"
           "while it runs brings its toolbar to the front; a quorvix: address is handed to\n"
           "the running program.\n"
           "\n"
           "Options:\n"
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n"
           "      --automation  allow a WebDriver session to drive the windows (for tests;\n"
           "                    needs WEBKIT_INSPECTOR_SERVER)\n";
}

}  // namespace app
