#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Word-at-a-time scanning of the text of byte arrays ("137,80,78,..."): the command bridge moves
// screenshots of several megabytes in this form, so looking at 64 bytes per step instead of one
// is what keeps a capture hand-off within milliseconds.
namespace json::detail {

// Bit k of each mask describes byte k of a 64-byte window.
struct WindowMasks {
    std::uint64_t comma;
    std::uint64_t digit;
    std::uint64_t zero;
};

// Classifies the 64 bytes at `p` (all must be readable).
[[nodiscard]] WindowMasks classify_window(const char* p);
// The same without vector instructions; classify_window uses it where SSE2 is missing.
[[nodiscard]] WindowMasks classify_window_portable(const char* p);

// The number of commas in `text`.
[[nodiscard]] std::size_t count_commas(std::string_view text);

// Checks the windows starting at `start`, which must be where an array element begins, for the
// strict shape "digits,digits,..." (no leading zeros, no empty elements), and stops at the first
// window holding anything else or too close to the end of `document` to be read whole. Answers
// the offset of the last comma inside the checked windows, or `start` when there was none: every
// byte before that comma is valid array content. Used to validate without parsing.
[[nodiscard]] std::size_t skip_digit_comma_run(std::string_view document, std::size_t start);

}  // namespace json::detail
