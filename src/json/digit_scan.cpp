#include "json/digit_scan.h"

#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace json::detail {

namespace {

constexpr std::uint64_t low_bits = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t high_bits = 0x8080808080808080ULL;
constexpr std::uint64_t each_byte = 0x0101010101010101ULL;

std::uint64_t load64(const char* p) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// 0x80 in every byte of `v` that is zero. Exact: no borrow crosses a byte.
std::uint64_t zero_bytes(std::uint64_t v) {
    return ~(((v & low_bits) + low_bits) | v | low_bits);
}

// 0x80 in every byte of `v` that holds an ASCII digit.
std::uint64_t digit_bytes(std::uint64_t v) {
    const std::uint64_t seven = v & low_bits;
    const std::uint64_t at_least_0 = seven + each_byte * (0x80 - '0');
    const std::uint64_t above_9 = seven + each_byte * (0x80 - '9' - 1);
    return at_least_0 & ~above_9 & ~v & high_bits;
}

// Gathers the top bit of each byte into the low 8 bits.
std::uint64_t gather_high_bits(std::uint64_t flags) {
    return ((flags >> 7) * 0x0102040810204080ULL) >> 56;
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

WindowMasks classify_window_portable(const char* p) {
    WindowMasks masks{0, 0, 0};
    for (int word = 0; word < 8; ++word) {
        const std::uint64_t v = load64(p + word * 8);
        const int shift = word * 8;
        masks.comma |= gather_high_bits(zero_bytes(v ^ (each_byte * ','))) << shift;
        masks.digit |= gather_high_bits(digit_bytes(v)) << shift;
        masks.zero |= gather_high_bits(zero_bytes(v ^ (each_byte * '0'))) << shift;
    }
    return masks;
}

std::size_t count_commas_before_bracket(std::string_view text) {
    std::size_t count = 0;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Each comparison adds one per comma to a byte lane; lanes are summed before they can wrap.
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i bracket = _mm_set1_epi8(']');
    bool bracket_seen = false;
    while (!bracket_seen && i + 16 <= text.size()) {
        __m128i lanes = _mm_setzero_si128();
        for (int round = 0; round < 255 && i + 16 <= text.size(); ++round) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + i));
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(v, bracket)) != 0) {
                bracket_seen = true;
                break;
            }
            lanes = _mm_sub_epi8(lanes, _mm_cmpeq_epi8(v, comma));
            i += 16;
        }
        const __m128i sums = _mm_sad_epu8(lanes, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
    }
#endif
    for (; i < text.size() && text[i] != ']'; ++i) count += text[i] == ',' ? 1 : 0;
    return count;
}

std::size_t skip_digit_comma_run(std::string_view document, std::size_t start) {
    std::size_t last_comma = start;
    // Bit 0 of `boundary` says the byte before the window ends an element (or opens the array).
    std::uint64_t carried_boundary = 1;
    std::size_t i = start;
    while (i + 64 < document.size()) {
        const WindowMasks m = classify_window(document.data() + i);
        if ((m.comma | m.digit) != ~std::uint64_t{0}) break;
        const std::uint64_t boundary = (m.comma << 1) | carried_boundary;
        const std::uint64_t next_is_digit = (m.digit >> 1) | (std::uint64_t{is_digit(document[i + 64])} << 63);
        // An empty element (",,") or a number with a leading zero ("0" followed by a digit).
        if ((m.comma & boundary) != 0 || (m.zero & boundary & next_is_digit) != 0) break;
        if (m.comma != 0) last_comma = i + 63 - static_cast<std::size_t>(std::countl_zero(m.comma));
        carried_boundary = m.comma >> 63;
        i += 64;
    }
    return last_comma;
}

}  // namespace json::detail
