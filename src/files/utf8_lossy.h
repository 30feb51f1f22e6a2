#pragma once

#include <string>
#include <string_view>

namespace files {

// The text with every byte sequence that is not valid UTF-8 replaced by U+FFFD, one replacement
// for each maximal invalid part (the usual rule for showing file names that are not UTF-8).
[[nodiscard]] std::string utf8_lossy(std::string_view bytes);

[[nodiscard]] bool is_valid_utf8(std::string_view bytes);

}  // namespace files
