#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// Classifies the 64 bytes at `p` without vector instructions.
[[nodiscard]] WindowMasks classify_window_portable(const char* p);

// Classifies the 64 bytes at `p` (all must be readable). Inline: it runs once per 64 bytes of
// multi-megabyte texts, inside the decoding loops.
[[nodiscard]] inline WindowMasks classify_window(const char* p) {
#if defined(__SSE2__)
    WindowMasks masks{0, 0, 0};
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i zero = _mm_set1_epi8('0');
    const __m128i nine = _mm_set1_epi8(9);
    for (int block = 0; block < 4; ++block) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + block * 16));
        const __m128i offset = _mm_sub_epi8(v, zero);
        // offset <= 9 as unsigned bytes exactly when the byte is a digit.
        const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(offset, nine), offset);
        const int shift = block * 16;
        masks.comma |= static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)) & 0xFFFF) << shift;
        masks.digit |= static_cast<std::uint64_t>(_mm_movemask_epi8(digit) & 0xFFFF) << shift;
        masks.zero |= static_cast<std::uint64_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)) & 0xFFFF) << shift;
    }
    return masks;
#else
    return classify_window_portable(p);
#endif
}

// The number of commas in `text` before its first closing bracket.
[[nodiscard]] std::size_t count_commas_before_bracket(std::string_view text);

// Checks the windows starting at `start`, which must be where an array element begins, for the
// strict shape "digits,digits,..." (no leading zeros, no empty elements), and stops at the first
// window holding anything else or too close to the end of `document` to be read whole. Answers
// the offset of the last comma inside the checked windows, or `start` when there was none: every
// byte before that comma is valid array content. Used to validate without parsing.
[[nodiscard]] std::size_t skip_digit_comma_run(std::string_view document, std::size_t start);

}  // namespace json::detail
