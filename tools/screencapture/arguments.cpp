/*
 * Turns a command line into one output path or an error text. An index walks over the options, and
 * what remains from there must be exactly one non-empty name, so an option placed after the file
 * counts as a second file.
 */
#include "arguments.h"

#include <algorithm>
#include <cctype>

namespace screencapture {
namespace {

// std::tolower is undefined for negative char values, hence the cast. The lengths must match too,
// so "pngx" fails.
bool is_png(std::string_view format) {
    return std::ranges::equal(format, std::string_view("png"),
                              [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

std::expected<Arguments, std::string> parse_arguments(std::span<const std::string_view> args) {
    std::size_t index = 0;
    for (; index < args.size(); ++index) {
        const std::string_view arg = args[index];
        if (arg == "--") {
            ++index;
            break;
        }
        // A lone "-" is too short to be an option and is taken as the file name.
        if (arg.size() < 2 || arg[0] != '-') break;
        for (std::size_t i = 1; i < arg.size(); ++i) {
            if (arg[i] == 'x') continue;
            if (arg[i] != 't') return std::unexpected("unknown option -" + std::string(1, arg[i]));
            // In "-tpng" the rest of the cluster is the format; in "-xt" nothing is left, so the
            // next argument is used.
            std::string_view format = arg.substr(i + 1);
            if (format.empty()) {
                if (++index == args.size()) return std::unexpected(std::string("option -t needs a format"));
                format = args[index];
            }
            if (!is_png(format)) return std::unexpected("unsupported format \"" + std::string(format) + "\", only png");
            break;
        }
    }
    const std::size_t files = args.size() - index;
    if (files == 0) return std::unexpected(std::string("no output file given"));
    if (files > 1) return std::unexpected(std::string("only one output file can be written"));
    if (args[index].empty()) return std::unexpected(std::string("the output file name is empty"));
    return Arguments{std::string(args[index])};
}

}  // namespace screencapture
