#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "bridge/args.h"

namespace bridge {

// The JSON text of a command that returns nothing.
inline constexpr std::string_view null_result = "null";

// How a reply's body is written. Every caller can take JSON; a page that wants a command's bytes
// as they are asks for one of the raw forms, and gets JSON whenever the result cannot take it
// (a null, an error, a result that is no byte array).
enum class ReplyForm {
    Json,
    // One byte array: the bytes themselves.
    Bytes,
    // A list of byte arrays: the count, then the length of each array, each a little-endian u32,
    // then the arrays back to back. A list of no arrays is the four bytes of a zero count.
    ByteList,
};

// A reply's body and the form it is written in.
struct WireBody {
    ReplyForm form;
    std::string body;
};

// A command's successful result: the JSON text of the result, or bytes that are written as the
// JSON form of a byte array only when the caller does not take them raw. Commands that answer
// bytes should say so here rather than writing the JSON text themselves, so a raw reply never
// goes through JSON at all.
class CommandResult {
public:
    // The JSON text of a result. Implicit, so a handler may return its text as it is.
    CommandResult(std::string json_text) : m_value(std::move(json_text)) {}  // NOLINT(google-explicit-constructor)

    [[nodiscard]] static CommandResult bytes(Bytes bytes);
    // A byte array, or null when there is none.
    [[nodiscard]] static CommandResult bytes_or_null(std::optional<Bytes> bytes);
    [[nodiscard]] static CommandResult byte_list(std::vector<Bytes> list);

    // The body in `accepted` when the result can take that form, else its JSON text.
    [[nodiscard]] WireBody write(ReplyForm accepted) &&;

private:
    struct ByteList {
        std::vector<Bytes> list;
    };
    explicit CommandResult(Bytes bytes) : m_value(std::move(bytes)) {}
    explicit CommandResult(ByteList list) : m_value(std::move(list)) {}

    std::variant<std::string, Bytes, ByteList> m_value;
};

}  // namespace bridge
