#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace json {

// Length of the well-formed UTF-8 sequence starting at `text[0]` (1 to 4), or 0 when the bytes
// there are not one: overlong forms, surrogates and code points above U+10FFFF are refused.
[[nodiscard]] std::size_t utf8_sequence_length(std::string_view text);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The text with every ill-formed part replaced by U+FFFD, the way paths that are not UTF-8 are
// shown to the pages.
[[nodiscard]] std::string utf8_lossy(std::string_view text);

}  // namespace json
