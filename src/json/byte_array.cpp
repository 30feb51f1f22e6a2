#include "json/byte_array.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "json/digit_scan.h"
#include "json/parser.h"
#include "json/value.h"

namespace json {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_whitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Reads byte arrays out of one document. Positions are offsets into the whole document so that
// error texts point at the right place even when the array is one member of a larger body.
class ByteArrayReader {
public:
    ByteArrayReader(std::string_view document, std::size_t pos) : m_document(document), m_pos(pos) {}

    bool read_array(Bytes& out) {
        skip_whitespace();
        if (peek() != '[') return refuse_value("a sequence");
        ++m_pos;
        out.resize(element_capacity());
        std::uint8_t* const first = out.data();
        std::uint8_t* cursor = first;
        m_out_end = first + out.size();
        skip_whitespace();
        if (peek() == ']') {
            ++m_pos;
            out.clear();
            return true;
        }
        std::size_t windows_from = m_pos;
        while (true) {
            if (m_pos >= windows_from) {
                cursor = read_windows(cursor);
                windows_from = m_pos + 64;
            }
            // Anything the windows do not take (whitespace, the last elements before the
            // bracket, a fault) is handled one element at a time here.
            if (!read_element(cursor)) return false;
            if (!after_element()) return false;
            if (m_done) break;
        }
        m_done = false;
        out.resize(static_cast<std::size_t>(cursor - first));
        return true;
    }

    bool read_list(std::vector<Bytes>& out) {
        skip_whitespace();
        if (peek() != '[') return refuse_value("a sequence");
        ++m_pos;
        skip_whitespace();
        if (peek() == ']') {
            ++m_pos;
            return true;
        }
        while (true) {
            Bytes bytes;
            if (!read_array(bytes)) return false;
            out.push_back(std::move(bytes));
            if (!after_element()) return false;
            if (m_done) {
                m_done = false;
                return true;
            }
        }
    }

    bool expect_end() {
        skip_whitespace();
        if (m_pos != m_document.size()) return fail("trailing characters");
        return true;
    }

    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    [[nodiscard]] char peek() const { return m_pos < m_document.size() ? m_document[m_pos] : '\0'; }

    void skip_whitespace() {
        while (m_pos < m_document.size() && is_whitespace(m_document[m_pos])) ++m_pos;
    }

    bool fail(std::string_view message) {
        m_error = std::string(message) + " at " + position_text(m_document, m_pos);
        return false;
    }

    // Room for every element of a well-formed array: one more than the commas before the first
    // closing bracket. Counting is far cheaper than growing a multi-megabyte vector.
    [[nodiscard]] std::size_t element_capacity() const {
        return detail::count_commas_before_bracket(m_document.substr(m_pos)) + 1;
    }

    // Decodes whole 64-byte windows of the common shape "137,80,78," starting at the element at
    // m_pos, and stops before the first window it cannot take whole (whitespace, the closing
    // bracket, a fault), leaving m_pos at the start of an element.
    std::uint8_t* read_windows(std::uint8_t* cursor) {
        // Masks keeping the last 0 to 3 bytes of a 64-bit word.
        constexpr std::uint64_t keep_last[4] = {0, 0xFF00000000000000ULL, 0xFFFF000000000000ULL, 0xFFFFFF0000000000ULL};
        const char* const text = m_document.data();
        std::size_t element = m_pos;
        // Each element is read from the eight bytes before its comma, so the first elements
        // (right after the bracket) are left to the careful path.
        while (element >= 8 && element + 64 < m_document.size()) {
            const detail::WindowMasks m = detail::classify_window(text + element);
            if ((m.comma | m.digit) != ~std::uint64_t{0} || m.comma == 0) break;
            const std::uint64_t boundary = (m.comma << 1) | 1;
            const std::uint64_t next_is_digit = (m.digit >> 1) | (std::uint64_t{is_digit(text[element + 64])} << 63);
            if ((m.comma & boundary) != 0 || (m.zero & boundary & next_is_digit) != 0) break;
            // Four digits in a row are more than a byte. The window starts at an element, so no
            // digits before it count; a run cut at the end is seen whole by the next window.
            if ((m.digit & (m.digit << 1) & (m.digit << 2) & (m.digit << 3)) != 0) break;
            // The capacity was counted up to the first closing bracket; never write past it,
            // whatever the text holds.
            if (m_out_end - cursor < 64) break;
            std::uint8_t* const window_cursor = cursor;
            const std::size_t window = element;
            bool refused = false;
            for (std::uint64_t commas = m.comma; commas != 0; commas &= commas - 1) {
                const std::size_t comma = window + static_cast<std::size_t>(std::countr_zero(commas));
                const std::size_t length = comma - element;
                // The eight bytes before the comma, everything but the element's digits
                // cleared, brought down to the digits' values in three bytes: hundreds, tens, ones.
                std::uint64_t bytes = 0;
                std::memcpy(&bytes, text + comma - 8, sizeof bytes);
                const std::uint64_t digits = ((bytes & keep_last[length & 3]) >> 40) & 0x0F0F0F;
                // Read as a big-endian number the digits compare like the decimal values.
                refused |= std::byteswap(digits) > 0x0205050000000000ULL;
                // One multiplication sums hundreds*100 + tens*10 + ones in bits 16 to 23; what
                // the other partial products add lies below bit 16 or above bit 23.
                *cursor++ = static_cast<std::uint8_t>((digits * 0x640A01) >> 16);
                element = comma + 1;
            }
            if (refused) {
                cursor = window_cursor;
                element = window;
                break;
            }
        }
        m_pos = element;
        return cursor;
    }

    bool read_element(std::uint8_t*& cursor) {
        skip_whitespace();
        const std::size_t start = m_pos;
        std::size_t end = start;
        unsigned value = 0;
        while (end < m_document.size() && end - start < 4 && m_document[end] >= '0' && m_document[end] <= '9') {
            value = value * 10 + static_cast<unsigned>(m_document[end] - '0');
            ++end;
        }
        const char next = end < m_document.size() ? m_document[end] : '\0';
        const bool plain = end > start && end - start <= 3 && !(m_document[start] == '0' && end - start > 1) &&
                           value <= 255 && next != '.' && next != 'e' && next != 'E' && !(next >= '0' && next <= '9');
        if (!plain) return refuse_value("u8");
        if (cursor == m_out_end) return fail("expected `,` or `]`");
        *cursor++ = static_cast<std::uint8_t>(value);
        m_pos = end;
        return true;
    }

    // The value at the current position is not what was expected: parse it with the general
    // parser to say what it is (or where its syntax is broken).
    bool refuse_value(std::string_view expected) {
        auto found = detail::parse_prefix(m_document, m_pos);
        if (!found) {
            m_error = found.error();
            return false;
        }
        const Value& value = found->value;
        const bool out_of_range = value.is_integer() && expected == "u8";
        return fail(std::string(out_of_range ? "invalid value: " : "invalid type: ") + describe(value) + ", expected " +
                    std::string(expected));
    }

    bool after_element() {
        skip_whitespace();
        const char c = peek();
        if (c == ',') {
            ++m_pos;
            skip_whitespace();
            if (peek() == ']') return fail("trailing comma");
            return true;
        }
        if (c == ']') {
            ++m_pos;
            m_done = true;
            return true;
        }
        return fail(m_pos >= m_document.size() ? "EOF while parsing a list" : "expected `,` or `]`");
    }

    std::string_view m_document;
    std::size_t m_pos;
    bool m_done = false;
    const std::uint8_t* m_out_end = nullptr;
    std::string m_error;
};

constexpr std::size_t offset_in(std::string_view document, std::string_view text) {
    return static_cast<std::size_t>(text.data() - document.data());
}

// "0," to "255," for every byte value, padded to four characters so one fixed-size copy writes
// any of them.
struct ByteText {
    std::array<char, 4> text;
    std::uint8_t length;
};

constexpr std::array<ByteText, 256> make_byte_texts() {
    std::array<ByteText, 256> table{};
    for (unsigned b = 0; b < 256; ++b) {
        ByteText& entry = table[b];
        std::size_t n = 0;
        if (b >= 100) entry.text[n++] = static_cast<char>('0' + b / 100);
        if (b >= 10) entry.text[n++] = static_cast<char>('0' + b / 10 % 10);
        entry.text[n++] = static_cast<char>('0' + b % 10);
        entry.text[n++] = ',';
        entry.length = static_cast<std::uint8_t>(n);
    }
    return table;
}

constexpr std::array<ByteText, 256> byte_texts = make_byte_texts();

}  // namespace

std::expected<Bytes, std::string> decode_byte_array_within(std::string_view document, std::string_view text) {
    const std::string_view bounded = document.substr(0, offset_in(document, text) + text.size());
    ByteArrayReader reader(bounded, offset_in(document, text));
    Bytes bytes;
    if (!reader.read_array(bytes) || !reader.expect_end()) return std::unexpected(reader.error());
    return bytes;
}

std::expected<std::vector<Bytes>, std::string> decode_byte_array_list_within(std::string_view document,
                                                                             std::string_view text) {
    const std::string_view bounded = document.substr(0, offset_in(document, text) + text.size());
    ByteArrayReader reader(bounded, offset_in(document, text));
    std::vector<Bytes> list;
    if (!reader.read_list(list) || !reader.expect_end()) return std::unexpected(reader.error());
    return list;
}

std::expected<Bytes, std::string> decode_byte_array(std::string_view json_array_text) {
    return decode_byte_array_within(json_array_text, json_array_text);
}

std::expected<std::vector<Bytes>, std::string> decode_byte_array_list(std::string_view json_text) {
    return decode_byte_array_list_within(json_text, json_text);
}

void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes) {
    const std::size_t start = out.size();
    // Four characters per byte at most, plus both brackets.
    out.resize_and_overwrite(start + bytes.size() * 4 + 2, [&](char* buffer, std::size_t) {
        char* p = buffer + start;
        *p++ = '[';
        for (const std::uint8_t b : bytes) {
            const ByteText& entry = byte_texts[b];
            std::memcpy(p, entry.text.data(), 4);
            p += entry.length;
        }
        if (bytes.empty()) ++p;
        p[-1] = ']';
        return static_cast<std::size_t>(p - buffer);
    });
}

}  // namespace json
