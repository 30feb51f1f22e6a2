/*
 * Judges a path by its text alone, without touching the disk; an empty path counts as not
 * absolute.
 */
#include "files/user_path.h"

namespace files {

std::optional<std::string> unusable_path_reason(std::string_view path) {
    if (path.find('\0') != std::string_view::npos) return "the path holds a NUL character";
    if (!path.starts_with('/')) return "the path is not absolute";
    return std::nullopt;
}

}  // namespace files
