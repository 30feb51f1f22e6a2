/*
 * Reads strict JSON in one forward pass, either building Values or, when Build is false, only
 * checking the text. The readers share the cursor m_pos: each starts on the first byte of its
 * construct and, on success, leaves the cursor just past it. A failure stores its message in
 * m_error and returns false up through the callers, after which the Parser is not used further.
 * parse and parse_within need the text to hold exactly one value, split_object returns an object's
 * members with their values still as text, and parse_prefix stops after one value.
 */
#include "json/parser.h"

#include <algorithm>
#include <charconv>
#include <cstdint>

#include "json/digit_scan.h"
#include "json/utf8.h"
#include "json/writer.h"

namespace json {

namespace {

// Deeper documents are refused rather than risking the stack: nothing the program exchanges
// nests more than a few levels.
constexpr int max_depth = 512;

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Just the four characters JSON allows. std::isspace would also let vertical tab and form feed
// through.
bool is_whitespace(char c) {
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

// Answers -1 for a byte that is not a hex digit, which cannot be confused with a value from 0 to
// 15.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Writes UTF-8, with 6 payload bits in each continuation byte: 0x20AC becomes E2 82 AC. The
// argument must not be a surrogate or exceed 0x10FFFF; unicode_escape ensures both before calling.
void append_code_point(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A recursive-descent reader over one document. With Build = false it only validates, which is
// how split_object checks member values without materialising them.
class Parser {
public:
    // The offset is where reading starts, but the whole document is kept so that error positions
    // count from its beginning. Only a view is stored, so the text must outlive the Parser.
    Parser(std::string_view document, std::size_t offset, DuplicateKeys duplicates)
        : m_document(document), m_pos(offset), m_duplicates(duplicates) {}

    // The first byte alone decides the kind of value. Leading whitespace is not skipped here, so
    // callers must have done it. With Build false nothing is written through the pointer, which
    // may then be null.
    template <bool Build>
    bool value(Value* out) {
        if (m_pos >= m_document.size()) return fail("EOF while parsing a value");
        switch (m_document[m_pos]) {
            case '{':
                return object<Build>(out);
            case '[':
                return array<Build>(out);
            case '"': {
                if constexpr (Build) {
                    std::string text;
                    if (!string<true>(&text)) return false;
                    *out = Value(std::move(text));
                    return true;
                } else {
                    return string<false>(nullptr);
                }
            }
            case 't':
                return literal<Build>("true", Value(true), out);
            case 'f':
                return literal<Build>("false", Value(false), out);
            case 'n':
                return literal<Build>("null", Value(), out);
            default:
                if (is_digit(m_document[m_pos]) || m_document[m_pos] == '-') return number<Build>(out);
                return fail("expected value");
        }
    }

    // Splits an object into members whose values stay as validated text spans.
    bool raw_members(std::vector<RawMember>* raw) {
        return object_body([&](std::string key) {
            // Whitespace after the colon is already skipped and the value reader stops right
            // behind the value, so the text taken has no padding: for {"a": 12 } it is exactly 12.
            const std::size_t start = m_pos;
            if (!value<false>(nullptr)) return false;
            raw->push_back({std::move(key), m_document.substr(start, m_pos - start)});
            return true;
        });
    }

    void skip_whitespace() {
        while (m_pos < m_document.size() && is_whitespace(m_document[m_pos])) ++m_pos;
    }

    bool expect_end() {
        skip_whitespace();
        if (m_pos != m_document.size()) return fail("trailing characters");
        return true;
    }

    [[nodiscard]] std::size_t position() const { return m_pos; }
    [[nodiscard]] const std::string& error() const { return m_error; }
    // Past the end this gives '\0', which matches no JSON punctuation, so callers can compare
    // without a bounds check. A real zero byte looks the same, which is why error paths test m_pos
    // to recognise the end.
    [[nodiscard]] char peek() const { return m_pos < m_document.size() ? m_document[m_pos] : '\0'; }

private:
    bool fail(std::string_view message) { return fail_at(m_pos, message); }

    // Always answers false, so a reader can fail and return in one statement. The line and column
    // are worked out by scanning the document from its start, a cost paid only on failure.
    bool fail_at(std::size_t pos, std::string_view message) {
        m_error = std::string(message) + " at " + position_text(m_document, pos);
        return false;
    }

    template <bool Build>
    bool literal(std::string_view word, Value literal_value, Value* out) {
        // substr clamps at the end of the document, so a short tail compares unequal instead of
        // reading past it. The message depends on the bytes left: "nul" has 3 and is reported as
        // EOF, while "nul]" has 4 and gives "expected value".
        if (m_document.substr(m_pos, word.size()) != word)
            return fail(m_document.size() - m_pos < word.size() ? "EOF while parsing a value" : "expected value");
        m_pos += word.size();
        if constexpr (Build) *out = std::move(literal_value);
        return true;
    }

    // Demands at least one digit, which is what refuses "-", "1." and "1e".
    bool digits() {
        const std::size_t start = m_pos;
        while (m_pos < m_document.size() && is_digit(m_document[m_pos])) ++m_pos;
        if (m_pos == start) return fail(m_pos == m_document.size() ? "EOF while parsing a number" : "invalid number");
        return true;
    }

    template <bool Build>
    bool number(Value* out) {
        const std::size_t start = m_pos;
        if (peek() == '-') ++m_pos;
        if (peek() == '0') {
            ++m_pos;
            // The cursor is already on the second digit, so "[01]" is reported at column 3, not at
            // the start of the number.
            if (is_digit(peek())) return fail("invalid number: leading zero");
        } else if (!digits()) {
            return false;
        }
        // The spelling decides the type, not the value: 1.0 and 1e2 become doubles although they
        // are whole numbers.
        bool integral = true;
        if (peek() == '.') {
            ++m_pos;
            integral = false;
            if (!digits()) return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_pos;
            integral = false;
            if (peek() == '+' || peek() == '-') ++m_pos;
            if (!digits()) return false;
        }
        const char* first = m_document.data() + start;
        const char* last = m_document.data() + m_pos;
        // Validation checks the grammar only; whether the number fits a double is the business
        // of whoever later decodes it.
        if constexpr (!Build) return true;
        // Trying int64 first keeps integers exact. One outside that range, such as
        // 9223372036854775808, is not an error but falls through and is stored as the nearest
        // double.
        if (integral) {
            std::int64_t n = 0;
            if (std::from_chars(first, last, n).ec == std::errc{}) {
                if constexpr (Build) *out = Value(n);
                return true;
            }
        }
        double d = 0.0;
        auto [end, ec] = std::from_chars(first, last, d);
        if (ec == std::errc::result_out_of_range) {
            // from_chars refuses both overflow and underflow; a value too small to represent
            // is zero as far as any reader here is concerned, one too large is an error.
            const bool negative_exponent = std::string_view(first, last).find("e-") != std::string_view::npos ||
                                           std::string_view(first, last).find("E-") != std::string_view::npos;
            if (!negative_exponent) return fail_at(start, "number out of range");
            // The sign is kept: -1e-400 becomes -0.0 and 1e-400 becomes 0.0, whereas 1e400 is
            // refused above.
            d = *first == '-' ? -0.0 : 0.0;
        } else if (ec != std::errc{} || end != last) {
            return fail_at(start, "invalid number");
        }
        if constexpr (Build) *out = Value(d);
        return true;
    }

    bool hex_escape(std::uint32_t& unit) {
        // Checking for four bytes up front lets the loop index without further bounds checks.
        if (m_document.size() - m_pos < 4) return fail("EOF while parsing a string");
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const int h = hex_value(m_document[m_pos]);
            if (h < 0) return fail("invalid escape");
            unit = unit * 16 + static_cast<std::uint32_t>(h);
            ++m_pos;
        }
        return true;
    }

    bool unicode_escape(std::string* out) {
        // The caller has just consumed the backslash and the u, so two back is the backslash.
        // Surrogate errors point there, even when the second half of the pair is at fault.
        const std::size_t escape_pos = m_pos - 2;
        std::uint32_t unit = 0;
        if (!hex_escape(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return fail_at(escape_pos, "lone trailing surrogate in hex escape");
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            if (m_document.substr(m_pos, 2) != "\\u")
                return fail_at(escape_pos, "lone leading surrogate in hex escape");
            m_pos += 2;
            std::uint32_t low = 0;
            if (!hex_escape(low)) return false;
            if (low < 0xDC00 || low > 0xDFFF) return fail_at(escape_pos, "lone leading surrogate in hex escape");
            // Joins a surrogate pair, each half giving 10 bits: D83D DE00 is 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. The range checks before this keep the result from exceeding
            // 0x10FFFF.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        if (out) append_code_point(*out, unit);
        return true;
    }

    // Enters with the cursor on the backslash. A null out means validation only: the same checks
    // run, and nothing is stored.
    bool escape(std::string* out) {
        ++m_pos;
        if (m_pos >= m_document.size()) return fail("EOF while parsing a string");
        const char c = m_document[m_pos++];
        char plain = 0;
        switch (c) {
            case '"':
                plain = '"';
                break;
            case '\\':
                plain = '\\';
                break;
            case '/':
                plain = '/';
                break;
            case 'b':
                plain = '\b';
                break;
            case 'f':
                plain = '\f';
                break;
            case 'n':
                plain = '\n';
                break;
            case 'r':
                plain = '\r';
                break;
            case 't':
                plain = '\t';
                break;
            case 'u':
                return unicode_escape(out);
            default:
                // The cursor has already passed the offending letter, hence the step back.
                return fail_at(m_pos - 1, "invalid escape");
        }
        if (out) *out += plain;
        return true;
    }

    template <bool Build>
    bool string(std::string* out) {
        ++m_pos;
        while (true) {
            // Plain ASCII is gathered into a run and appended in one go. The run ends at a quote,
            // a backslash, a control character or a byte from 0x80 up, each of which is handled
            // below before the next run starts.
            const std::size_t run = m_pos;
            while (m_pos < m_document.size()) {
                const auto c = static_cast<unsigned char>(m_document[m_pos]);
                if (c < 0x20 || c >= 0x80 || c == '"' || c == '\\') break;
                ++m_pos;
            }
            if constexpr (Build) out->append(m_document.substr(run, m_pos - run));
            if (m_pos >= m_document.size()) return fail("EOF while parsing a string");
            const auto c = static_cast<unsigned char>(m_document[m_pos]);
            if (c == '"') {
                ++m_pos;
                return true;
            }
            if (c == '\\') {
                if (!escape(Build ? out : nullptr)) return false;
            } else if (c < 0x20) {
                return fail("control character (\\u0000-\\u001F) found while parsing a string");
            } else {
                // A multi-byte character is checked and copied whole; a length of 0 marks a
                // malformed sequence.
                const std::size_t length = utf8_sequence_length(m_document.substr(m_pos));
                if (length == 0) return fail("invalid UTF-8 in string");
                if constexpr (Build) out->append(m_document.substr(m_pos, length));
                m_pos += length;
            }
        }
    }

    bool key_string(std::string* key) {
        if (peek() != '"')
            return fail(m_pos >= m_document.size() ? "EOF while parsing an object" : "key must be a string");
        return string<true>(key);
    }

    bool check_duplicate(std::vector<std::string>& keys, const std::string& key, std::size_t key_pos) {
        // With Allow the list of keys stays empty and the linear search is avoided. Otherwise each
        // key is compared with those before it in the same object.
        if (m_duplicates == DuplicateKeys::Allow) return true;
        if (std::ranges::find(keys, key) != keys.end()) return fail_at(key_pos, "duplicate key `" + key + "`");
        keys.push_back(key);
        return true;
    }

    // Consumes whitespace on both sides of the colon, so the member's value starts exactly at the
    // cursor.
    bool colon() {
        skip_whitespace();
        if (peek() != ':') return fail(m_pos >= m_document.size() ? "EOF while parsing an object" : "expected `:`");
        ++m_pos;
        skip_whitespace();
        return true;
    }

    enum class Next { More, Done, Error };

    // Shared by objects and arrays, which differ only in the closing byte. On More the cursor is
    // on the first byte of the next item; on Done it is past the closing byte. A comma followed by
    // the closing byte is refused at that byte, so "[1,]" fails at column 4.
    Next after_member(char closing) {
        skip_whitespace();
        const char c = peek();
        if (c == ',') {
            ++m_pos;
            skip_whitespace();
            if (peek() == closing) {
                fail("trailing comma");
                return Next::Error;
            }
            return Next::More;
        }
        if (c == closing) {
            ++m_pos;
            return Next::Done;
        }
        if (m_pos >= m_document.size())
            fail(closing == '}' ? "EOF while parsing an object" : "EOF while parsing a list");
        else
            fail(closing == '}' ? "expected `,` or `}`" : "expected `,` or `]`");
        return Next::Error;
    }

    // Counts the arrays and objects open at this point: 512 are accepted, the next one fails. Each
    // successful reader lowers the count again on its way out; failing ones need not, since
    // parsing ends there.
    bool enter() {
        if (++m_depth > max_depth) return fail("recursion limit exceeded");
        return true;
    }

    // Reads the members of an object; on_member(key) reads the value at the current position.
    template <class OnMember>
    bool object_body(OnMember&& on_member) {
        if (!enter()) return false;
        ++m_pos;
        skip_whitespace();
        if (peek() == '}') {
            ++m_pos;
            --m_depth;
            return true;
        }
        std::vector<std::string> keys;
        while (true) {
            std::string key;
            const std::size_t key_pos = m_pos;
            if (!key_string(&key) || !check_duplicate(keys, key, key_pos) || !colon()) return false;
            // The callback has to leave the cursor just past the value, because after_member looks
            // for a comma or brace from there.
            if (!on_member(std::move(key))) return false;
            const Next next = after_member('}');
            if (next == Next::Error) return false;
            if (next == Next::Done) break;
        }
        --m_depth;
        return true;
    }

    template <bool Build>
    bool object(Value* out) {
        Value::Object members;
        const bool ok = object_body([&](std::string key) {
            Value member;
            if (!value<Build>(&member)) return false;
            if constexpr (Build) members.emplace_back(std::move(key), std::move(member));
            return true;
        });
        if constexpr (Build) {
            // The result is assigned only once the whole object has been read, so a failure leaves
            // the target untouched.
            if (ok) *out = Value(std::move(members));
        }
        return ok;
    }

    template <bool Build>
    bool array(Value* out) {
        if (!enter()) return false;
        ++m_pos;
        skip_whitespace();
        Value::Array elements;
        if (peek() == ']') {
            ++m_pos;
        } else {
            // The earliest offset at which another window scan is tried. Without it, an array the
            // scan cannot handle would be scanned again at each element.
            std::size_t windows_from = m_pos;
            while (true) {
                // Building needs each number's value, so the scan serves validation only. The
                // cursor is at the start of an element here, as skip_digit_comma_run requires.
                if (!Build && m_pos >= windows_from && is_digit(peek())) {
                    // A byte array: validate whole windows of it at once, then go on from the last
                    // comma checked. A refused window is walked element by element first.
                    const std::size_t comma = detail::skip_digit_comma_run(m_document, m_pos);
                    // In "[7,7,..." a scan from offset 1 that passes a single window ends at the
                    // comma at offset 64. Reading resumes at 65, and the next scan waits until
                    // offset 128. When no comma was found, comma equals m_pos and the same sum
                    // skips 64 bytes past it.
                    windows_from = comma + 64;
                    if (comma != m_pos) {
                        // Stopping on the comma, not after it, lets after_member apply its usual
                        // checks for whitespace and a trailing comma. Digits already seen behind
                        // that comma are read again as the next element.
                        m_pos = comma;
                        const Next next = after_member(']');
                        if (next == Next::Error) return false;
                        if (next == Next::Done) break;
                        continue;
                    }
                }
                Value element;
                if (!value<Build>(&element)) return false;
                if constexpr (Build) elements.push_back(std::move(element));
                const Next next = after_member(']');
                if (next == Next::Error) return false;
                if (next == Next::Done) break;
            }
        }
        --m_depth;
        if constexpr (Build) *out = Value(std::move(elements));
        return true;
    }

    std::string_view m_document;
    std::size_t m_pos;
    DuplicateKeys m_duplicates;
    int m_depth = 0;
    std::string m_error;
};

}  // namespace

std::string position_text(std::string_view document, std::size_t offset) {
    // Clamping lets an offset past the end stand for the end of the document.
    offset = std::min(offset, document.size());
    const std::string_view before = document.substr(0, offset);
    const std::size_t line = 1 + static_cast<std::size_t>(std::ranges::count(before, '\n'));
    const std::size_t line_start = before.rfind('\n');
    // Columns count bytes from 1. With a newline at offset 1, offset 17 is column 16; on the first
    // line there is no newline to subtract, so one is added instead.
    const std::size_t column = line_start == std::string_view::npos ? offset + 1 : offset - line_start;
    return "line " + std::to_string(line) + " column " + std::to_string(column);
}

std::expected<Value, std::string> parse_within(std::string_view document, std::string_view text,
                                               DuplicateKeys duplicates) {
    // The text must be a view into the document itself, not a copy with equal content: the
    // subtraction is meaningless for pointers into different buffers.
    const auto offset = static_cast<std::size_t>(text.data() - document.data());
    // The document is cut where the text ends, so reading cannot run into what follows, while
    // everything before it stays for counting lines.
    Parser parser(document.substr(0, offset + text.size()), offset, duplicates);
    parser.skip_whitespace();
    Value result;
    if (!parser.value<true>(&result) || !parser.expect_end()) return std::unexpected(parser.error());
    return result;
}

std::expected<Value, std::string> parse(std::string_view text, DuplicateKeys duplicates) {
    return parse_within(text, text, duplicates);
}

std::expected<std::vector<RawMember>, std::string> split_object(std::string_view text, DuplicateKeys duplicates) {
    Parser parser(text, 0, duplicates);
    parser.skip_whitespace();
    if (parser.peek() != '{') {
        // Anything but an object is parsed in full first, so that a syntax error is reported ahead
        // of the wrong type: "[1" gives an EOF error, "[1]" the type error. Empty text also takes
        // this path and fails as EOF.
        auto whole = parse(text, duplicates);
        if (!whole) return std::unexpected(whole.error());
        return std::unexpected("invalid type: " + describe(*whole) + ", expected a map at " +
                               position_text(text, parser.position()));
    }
    std::vector<RawMember> members;
    if (!parser.raw_members(&members) || !parser.expect_end()) return std::unexpected(parser.error());
    return members;
}

const RawMember* find_member(const std::vector<RawMember>& members, std::string_view key) {
    // Searches from the back, so the last of several equal keys wins. The answer is null when the
    // key is absent; otherwise it points into the vector and is valid only as long as that element
    // stays in place.
    for (auto it = members.rbegin(); it != members.rend(); ++it) {
        if (it->key == key) return &*it;
    }
    return nullptr;
}

namespace detail {

// The offset must be on the value's first byte, since whitespace is not skipped here. What follows
// the value is not examined; the returned position, just past it, tells the caller where to go on.
std::expected<PrefixValue, std::string> parse_prefix(std::string_view document, std::size_t offset) {
    Parser parser(document, offset, DuplicateKeys::Allow);
    Value result;
    if (!parser.value<true>(&result)) return std::unexpected(parser.error());
    return PrefixValue{std::move(result), parser.position()};
}

}  // namespace detail

}  // namespace json
