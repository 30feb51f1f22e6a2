#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace files {

// Why a path that a page names cannot be used, or nothing when it can. A NUL character would cut the
// path short where the system reads it (so "/etc/hostname\0.png" would read /etc/hostname), and a
// relative path would resolve against whatever folder the program was started in.
[[nodiscard]] std::optional<std::string> unusable_path_reason(std::string_view path);

}  // namespace files
