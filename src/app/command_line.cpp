/*
 * Turns the program's arguments into one CommandLine, or into an error text for the first thing
 * found wrong. parse_command_line walks the words from left to right and gathers flags, deep links
 * and file: URIs; the words "capture" and "open" take over everything behind them. parse_capture
 * reads its options in any order and checks their combinations only at the end. The number,
 * geometry and URI readers below accept a text whole or not at all.
 */
#include "command_line.h"

#include <charconv>
#include <string_view>

#include "app/deep_links.h"

namespace app {
namespace {

using Action = CommandLine::Action;

// Accepts digits only, and the whole text must be used up: "12a" stops before the end and
// 4294967296 does not fit 32 bits, so both give nullopt.
std::optional<std::uint32_t> parse_number(std::string_view text) {
    if (text.empty() || text.front() == '+' || text.front() == '-') return std::nullopt;
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The names must match exactly, in lower case. Another word gives nullopt, which parse_capture
// turns into an error.
std::optional<CaptureKind> capture_kind_named(std::string_view name) {
    if (name == "region") return CaptureKind::Region;
    if (name == "full") return CaptureKind::Full;
    if (name == "window") return CaptureKind::Window;
    return std::nullopt;
}

// "--name VALUE" or "--name=VALUE": the value, advancing `index` past it; an error when it is missing.
std::expected<std::optional<std::string>, std::string> option_value(const std::vector<std::string>& arguments,
                                                                    std::size_t& index, std::string_view name) {
    // There are three outcomes: an error, a value, or an empty optional when the word is some
    // other option, which lets the caller try the next name.
    const std::string& argument = arguments[index];
    if (argument == name) {
        if (index + 1 >= arguments.size()) return std::unexpected(std::string{name} + " needs a value");
        // Leaves `index` on the value, and the caller's loop steps past it. A value may begin with
        // a dash, which is how "--output -" gets through.
        return arguments[++index];
    }
    // The character after the name must be '=', so "--outputs=a" is not taken for --output.
    // "--output=" yields an empty value, not a missing one.
    if (argument.starts_with(name) && argument.size() > name.size() && argument[name.size()] == '=')
        return argument.substr(name.size() + 1);
    return std::nullopt;
}

// The words after "capture": the kind and its options.
std::expected<void, std::string> parse_capture(const std::vector<std::string>& arguments, std::size_t index,
                                               CommandLine& line) {
    std::optional<CaptureKind> kind;
    bool has_output = false;
    for (; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        // Help ends the parsing with success at once: later words are not read and the checks
        // after the loop do not run, so "capture --help" needs no kind.
        if (argument == "--help" || argument == "-h") {
            line.action = Action::PrintHelp;
            return {};
        }
        if (argument == "--automation") {
            line.automation = true;
            continue;
        }
        auto delay = option_value(arguments, index, "--delay");
        if (!delay) return std::unexpected(delay.error());
        if (*delay) {
            auto seconds = parse_number(**delay);
            // The limit itself is allowed. A sign, a fraction or a unit such as "5s" already fails
            // in parse_number.
            if (!seconds || *seconds > max_delay_seconds)
                return std::unexpected("invalid delay: " + **delay + " (whole seconds from 0 to " +
                                       std::to_string(max_delay_seconds) + ")");
            line.delay_seconds = *seconds;
            continue;
        }
        auto output = option_value(arguments, index, "--output");
        if (!output) return std::unexpected(output.error());
        if (*output) {
            if ((*output)->empty()) return std::unexpected("--output needs a file name, or - for standard output");
            line.output = **output;
            has_output = true;
            continue;
        }
        auto geometry_text = option_value(arguments, index, "--geometry");
        if (!geometry_text) return std::unexpected(geometry_text.error());
        if (*geometry_text) {
            auto geometry = parse_geometry(**geometry_text);
            if (!geometry) return std::unexpected(geometry.error());
            line.geometry = *geometry;
            continue;
        }
        // Reached only after the known options have been tried. A lone "-" is refused here too, as
        // it means something only as the value of --output.
        if (argument.starts_with("-")) return std::unexpected("unknown option for capture: " + argument);
        // Even the same kind given twice is an error.
        if (kind) return std::unexpected("capture takes one kind, not also " + argument);
        kind = capture_kind_named(argument);
        if (!kind) return std::unexpected("unknown capture kind: " + argument + " (region, full or window)");
    }
    if (!kind) return std::unexpected("capture needs a kind: region, full or window");
    line.capture_kind = *kind;
    line.action = has_output ? Action::CaptureToFile : Action::Capture;
    // These checks wait until all words are read because the options may come before or after the
    // kind. Their order picks the message: "capture full --geometry 3x4+1+2" breaks two rules and
    // is told about the lacking --output first.
    if (has_output && *kind == CaptureKind::Window)
        return std::unexpected("capture window cannot write a file; use full, or region with --geometry");
    if (line.geometry && !has_output)
        return std::unexpected("--geometry needs --output (without it the region is dragged out on the screen)");
    if (line.geometry && *kind != CaptureKind::Region) return std::unexpected("--geometry belongs to region captures");
    if (has_output && *kind == CaptureKind::Region && !line.geometry)
        return std::unexpected("capture region --output needs --geometry WxH+X+Y");
    return {};
}

}  // namespace

// Without arguments the result is a default CommandLine, whose action is Run.
std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& arguments) {
    CommandLine line;
    for (std::size_t index = 0; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument == "--version" || argument == "-V") {
            // The loop goes on after --version and --help, so a wrong word behind them is still an
            // error, and when both are given the last one wins.
            line.action = Action::PrintVersion;
        } else if (argument == "--help" || argument == "-h") {
            line.action = Action::PrintHelp;
        } else if (argument == "--automation") {
            line.automation = true;
        } else if (argument == "capture" && line.action == Action::Run && line.files.empty() &&
                   line.deep_links.empty()) {
            // Only the first command counts: the condition above demands that no other action,
            // file or deep link came before. parse_capture reads to the end of the list, hence the
            // return instead of another round.
            auto parsed = parse_capture(arguments, index + 1, line);
            if (!parsed) return std::unexpected(parsed.error());
            return line;
        } else if (argument == "open" && line.action == Action::Run && line.files.empty() && line.deep_links.empty()) {
            // Every word after "open" is a file name, whatever it looks like: "open --help" asks
            // for a file called --help, and a file: URI is not decoded here.
            line.files.assign(arguments.begin() + static_cast<std::ptrdiff_t>(index) + 1, arguments.end());
            if (line.files.empty()) return std::unexpected("open needs at least one image file");
            for (const std::string& file : line.files) {
                if (file.empty()) return std::unexpected("open was given an empty file name");
            }
            line.action = Action::Open;
            return line;
        } else if (is_deep_link(argument)) {
            line.deep_links.push_back(argument);
        } else if (argument.starts_with("file:")) {
            // File managers hand the files of "Open With" over as file: URIs.
            auto path = path_of_file_uri(argument);
            if (!path) return std::unexpected("not a local file: " + argument);
            // The decoded path is stored, so the files gathered here look like those given to
            // "open".
            line.files.push_back(*path);
        } else {
            return std::unexpected("unknown argument: " + argument);
        }
    }
    // Files handed over as URIs need no "open" before them. A --help or --version among them keeps
    // its action, and deep links alone leave it at Run.
    if (line.action == Action::Run && !line.files.empty()) line.action = Action::Open;
    return line;
}

// For "640x480+10+20" the 'x' is at 3 and the pluses are at 7 and 10, which cuts out 640, 480, 10
// and 20. Whether the rectangle fits the screen is not checked here.
std::expected<Geometry, std::string> parse_geometry(std::string_view text) {
    auto invalid = [&] {
        return std::unexpected("invalid geometry: " + std::string{text} + " (WxH+X+Y, e.g. 640x480+0+0)");
    };
    std::size_t by = text.find('x');
    std::size_t first_plus = text.find('+');
    // A plus before the 'x' must be refused here, since the unsigned length first_plus - by - 1
    // would wrap around.
    if (by == std::string_view::npos || first_plus == std::string_view::npos || first_plus < by) return invalid();
    std::size_t second_plus = text.find('+', first_plus + 1);
    if (second_plus == std::string_view::npos) return invalid();
    auto width = parse_number(text.substr(0, by));
    auto height = parse_number(text.substr(by + 1, first_plus - by - 1));
    auto x = parse_number(text.substr(first_plus + 1, second_plus - first_plus - 1));
    auto y = parse_number(text.substr(second_plus + 1));
    // A third plus ends up in the text for y, where parse_number refuses it. The offsets may be 0,
    // the sizes may not.
    if (!width || !height || !x || !y || *width == 0 || *height == 0) return invalid();
    return Geometry{.x = *x, .y = *y, .width = *width, .height = *height};
}

std::optional<std::string> path_of_file_uri(std::string_view uri) {
    constexpr std::string_view scheme = "file://";
    if (!uri.starts_with(scheme)) return std::nullopt;
    uri.remove_prefix(scheme.size());
    // The slash after the host stays, as it begins the path.
    if (uri.starts_with("localhost/")) uri.remove_prefix(std::string_view{"localhost"}.size());
    if (!uri.starts_with('/')) return std::nullopt;
    // Query and fragment are cut off before decoding, so that an encoded "%3F" or "%23" remains
    // part of the file name.
    std::size_t end = uri.find_first_of("?#");
    if (end != std::string_view::npos) uri = uri.substr(0, end);
    std::string path;
    for (std::size_t i = 0; i < uri.size(); ++i) {
        if (uri[i] != '%') {
            path.push_back(uri[i]);
            continue;
        }
        // Two characters must follow the percent sign: in "/a%2" it is at 2 of 4, so the escape is
        // incomplete and the whole URI is refused.
        if (i + 2 >= uri.size()) return std::nullopt;
        unsigned value = 0;
        auto [next, error] = std::from_chars(uri.data() + i + 1, uri.data() + i + 3, value, 16);
        // "%2g" stops after one digit and is refused. So is "%00", because a zero byte would end
        // the path early in system calls.
        if (error != std::errc{} || next != uri.data() + i + 3 || value == 0) return std::nullopt;
        // Each escape gives one byte, so "%20" becomes a space and "%C3%A9" the two UTF-8 bytes of
        // one letter.
        path.push_back(static_cast<char>(value));
        i += 2;
    }
    return path;
}

// The payload word is not always the command line's word: "full" travels as "fullscreen".
std::string_view capture_trigger_payload(CaptureKind kind) {
    switch (kind) {
        case CaptureKind::Region:
            return "region";
        case CaptureKind::Full:
            return "fullscreen";
        case CaptureKind::Window:
            return "window";
    }
    // Reached only by a value that is none of the enumerators, which then counts as a region.
    return "region";
}

// The delay range is plain text here, while the error in parse_capture takes it from
// max_delay_seconds, so a new limit has to be entered in both places.
std::string usage_text() {
    return "Usage: quorvix-vidirir [OPTION…] [quorvix:URL…]\n"
           "       quorvix-vidirir capture region|full|window [--delay SECONDS]\n"
           "       quorvix-vidirir capture full|region --output FILE.png [--geometry WxH+X+Y] [--delay SECONDS]\n"
           "       quorvix-vidirir open FILE…\n"
           "Capture the screen, a region or the active window, annotate it and share it.\n"
           "\n"
           "The program lives in the tray and behind the hotkeys Ctrl+Shift+S (region),\n"
           "Ctrl+Shift+F (full screen) and Ctrl+Shift+W (active window). Starting it again\n"
           "while it runs brings its toolbar to the front; a quorvix: address is handed to\n"
           "the running program.\n"
           "\n"
           "Commands:\n"
           "  capture KIND      ask the running program for a capture, as the tray does; the\n"
           "                    editor opens with it. The program is started when it does not\n"
           "                    run yet. KIND is region (drag out a rectangle), full or window.\n"
           "                    Bind `quorvix-vidirir capture region` to a key in the desktop's\n"
           "                    keyboard settings for a shortcut that works everywhere.\n"
           "      --delay SECONDS   wait this long first (0 to 3600)\n"
           "      --output FILE     write a PNG without any window instead (- for standard\n"
           "                        output); full, or region with --geometry\n"
           "      --geometry WxH+X+Y  the rectangle of a region written with --output, in\n"
           "                        pixels of the screen\n"
           "  open FILE…        open image files in the editor; each is added to the history\n"
           "                    as an import is\n"
           "\n"
           "Options:\n"
           "  -h, --help        show this help and exit\n"
           "  -V, --version     show the version and exit\n"
           "      --automation  allow a WebDriver session to drive the windows (for tests;\n"
           "                    needs WEBKIT_INSPECTOR_SERVER)\n"
           "\n"
           "Exit status: 0 when the request reached the program or the file was written;\n"
           "1 with a one-line reason on standard error when it failed; 2 for a wrong command line.\n";
}

}  // namespace app
