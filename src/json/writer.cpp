/*
 * Turns a Value tree into JSON text by walking it recursively and appending to one string that
 * write or write_pretty owns. Both forms take the same path and differ by one flag, which decides
 * on line breaks, indentation and the space after a colon. String values and object keys go
 * through append_quoted, which escapes them and repairs broken UTF-8 on the way; quote gives the
 * same result for a single string.
 */
#include "json/writer.h"

#include <array>
#include <charconv>
#include <cmath>

#include "json/utf8.h"

namespace json {

namespace {

void append_double(std::string& out, double d) {
    // JSON has no NaN or infinity; null is what JavaScript's JSON.stringify writes for them.
    if (!std::isfinite(d)) {
        out += "null";
        return;
    }
    std::array<char, 32> buffer{};
    // The shortest text that reads back as the same double takes at most 24 characters, as in
    // -2.2250738585072014e-308, so the buffer cannot run out.
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), d);
    std::string_view text(buffer.data(), static_cast<std::size_t>(end - buffer.data()));
    out += text;
    // Keep a double recognisable as one when read back: 100.0 stays a float, not the integer 100.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

void append_escaped_char(std::string& out, unsigned char c) {
    switch (c) {
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case '\b':
            out += "\\b";
            return;
        case '\f':
            out += "\\f";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '\t':
            out += "\\t";
            return;
        default:
            break;
    }
    constexpr std::string_view hex = "0123456789abcdef";
    out += "\\u00";
    out += hex[c >> 4];
    out += hex[c & 0xF];
}

// Keeps a reference to the caller's string, which must outlive it. The nesting depth travels as an
// argument, so returning from a child restores the indentation by itself.
class Writer {
public:
    Writer(std::string& out, bool pretty) : m_out(out), m_pretty(pretty) {}

    // Integers are taken before is_number and written from as_int64, which keeps every digit; a
    // double cannot hold 9223372036854775807 exactly. The last branch has no test, so a new kind
    // of value needs its own branch before it.
    void value(const Value& v, int depth) {
        if (v.is_null()) {
            m_out += "null";
        } else if (v.is_bool()) {
            m_out += v.as_bool() ? "true" : "false";
        } else if (v.is_integer()) {
            // The longest 64-bit integer, -9223372036854775808, has 20 characters.
            std::array<char, 24> buffer{};
            auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v.as_int64());
            m_out.append(buffer.data(), end);
        } else if (v.is_number()) {
            append_double(m_out, v.as_double());
        } else if (v.is_string()) {
            append_quoted(m_out, v.as_string());
        } else if (v.is_array()) {
            array(v.as_array(), depth);
        } else {
            object(v.as_object(), depth);
        }
    }

private:
    void array(const Value::Array& elements, int depth) {
        m_out += '[';
        bool first = true;
        for (const Value& element : elements) {
            separator(first, depth + 1);
            value(element, depth + 1);
        }
        close(elements.empty(), depth, ']');
    }

    void object(const Value::Object& members, int depth) {
        m_out += '{';
        bool first = true;
        for (const auto& [key, member] : members) {
            separator(first, depth + 1);
            append_quoted(m_out, key);
            m_out += m_pretty ? ": " : ":";
            value(member, depth + 1);
        }
        close(members.empty(), depth, '}');
    }

    // The comma goes before every item but the first, so none is left hanging before the closing
    // bracket.
    void separator(bool& first, int depth) {
        if (!first) m_out += ',';
        first = false;
        newline(depth);
    }

    void close(bool empty, int depth, char bracket) {
        // Skipping the line break for an empty container keeps its brackets together, as [] or {},
        // in the pretty form too.
        if (!empty) newline(depth);
        m_out += bracket;
    }

    void newline(int depth) {
        if (!m_pretty) return;
        m_out += '\n';
        m_out.append(static_cast<std::size_t>(depth) * 2, ' ');
    }

    std::string& m_out;
    bool m_pretty;
};

}  // namespace

std::string write(const Value& value) {
    std::string out;
    Writer(out, false).value(value, 0);
    return out;
}

std::string write_pretty(const Value& value) {
    std::string out;
    Writer(out, true).value(value, 0);
    return out;
}

void append_quoted(std::string& out, std::string_view text) {
    // Room for the text and its two quotes; escapes make the string grow beyond this.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        // Where char is signed, bytes from 0x80 up would be negative and pass for control
        // characters in the comparisons below.
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            out += static_cast<char>(c);
            ++i;
        } else if (c < 0x80) {
            append_escaped_char(out, c);
            ++i;
        } else {
            const std::size_t length = utf8_sequence_length(text.substr(i));
            if (length == 0) {
                // utf8_lossy groups a truncated sequence into one replacement character.
                std::size_t end = i + 1;
                // Stops at the first ASCII byte or well-formed sequence, so good text after a
                // broken stretch is kept. For E4 B8 at the end of the text both bytes go to
                // utf8_lossy in one call and give one U+FFFD; one call for each byte would give
                // two.
                while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80 &&
                       utf8_sequence_length(text.substr(end)) == 0)
                    ++end;
                out += utf8_lossy(text.substr(i, end - i));
                i = end;
                continue;
            }
            std::string_view sequence = text.substr(i, length);
            if (sequence == "\xE2\x80\xA8")
                out += "\\u2028";
            else if (sequence == "\xE2\x80\xA9")
                out += "\\u2029";
            else
                out += sequence;
            i += length;
        }
    }
    out += '"';
}

std::string quote(std::string_view text) {
    std::string out;
    append_quoted(out, text);
    return out;
}

}  // namespace json
