/*
 * Splits bytes into valid UTF-8 sequences and maximal invalid parts. One scanner reports the part
 * at a position by sign and length, and both the lossy copy and the validity check step through
 * the text by that result. It is never zero, so both loops end.
 */
#include "files/utf8_lossy.h"

#include <cstdint>

namespace files {

namespace {

constexpr std::string_view replacement = "\xEF\xBF\xBD";

// Length of the valid sequence starting at `at`, or, when it is invalid, minus the length of its
// maximal invalid part (at least one byte).
long sequence_length(std::string_view s, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
    const std::uint8_t lead = byte(at);
    if (lead < 0x80)
        return 1;
    std::size_t needed = 0;
    // These bounds narrow the second byte only, which is where overlong forms, surrogates and
    // values past U+10FFFF show. E0 80 fails at once because 80 lies below A0, so only the E0 is
    // given up.
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        needed = 2;
        if (lead == 0xE0)
            low = 0xA0;
        if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        needed = 3;
        if (lead == 0xF0)
            low = 0x90;
        if (lead == 0xF4)
            high = 0x8F;
    } else {
        return -1;
    }
    for (std::size_t i = 1; i <= needed; ++i) {
        if (at + i >= s.size())
            return -static_cast<long>(i);
        const std::uint8_t next = byte(at + i);
        const std::uint8_t min = i == 1 ? low : 0x80;
        const std::uint8_t max = i == 1 ? high : 0xBF;
        // The byte that failed is not counted, so it is examined again as a possible lead: in F0
        // 9F 93 78 the result is -3, and the 78 survives as an x.
        if (next < min || next > max)
            return -static_cast<long>(i);
    }
    return static_cast<long>(needed + 1);
}

}  // namespace

std::string utf8_lossy(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    std::size_t at = 0;
    while (at < bytes.size()) {
        const long length = sequence_length(bytes, at);
        if (length > 0) {
            text.append(bytes.substr(at, static_cast<std::size_t>(length)));
            at += static_cast<std::size_t>(length);
        } else {
            text.append(replacement);
            at += static_cast<std::size_t>(-length);
        }
    }
    return text;
}

bool is_valid_utf8(std::string_view bytes)
{
    for (std::size_t at = 0; at < bytes.size();) {
        const long length = sequence_length(bytes, at);
        if (length < 0)
            return false;
        at += static_cast<std::size_t>(length);
    }
    return true;
}

}  // namespace files
