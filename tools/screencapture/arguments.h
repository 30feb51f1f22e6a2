#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace screencapture {

struct Arguments {
    std::string path;
};

inline constexpr char kUsage[] = "usage: screencapture [-x] [-t png] file";

// Reads the command line after the program name. It takes the options of the macOS tool that the
// program passes ("-x -t png PATH"): -x (no sound, which this tool never makes anyway) and -t with the
// format, where only png is written. Options may be clustered ("-xt png", "-tpng") and "--" ends them.
[[nodiscard]] std::expected<Arguments, std::string> parse_arguments(std::span<const std::string_view> args);

}  // namespace screencapture
