#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/parser.h"
#include "json/value.h"

namespace bridge {

// How a call's body arrived: the JSON text of the argument object, or raw bytes.
enum class BodyKind { Json, Binary };

using Bytes = std::vector<std::uint8_t>;

// Turns a record's JSON object into the record, or says what is wrong with it.
template <class T>
using RecordDecoder = std::expected<T, std::string> (*)(const json::Value&);

// The arguments of one call, decoded on demand by key. Each read answers the value or the full
// error text for the page: "invalid args `{key}` for command `{command}`: {reason}". A handler
// reads its arguments in order and returns the first error as it is.
//
// Optional arguments: a missing member and a null member both mean "not given". Members nobody
// reads are ignored. The body is split into members on the first read, and only the member read
// is decoded, so a multi-megabyte byte array never becomes a tree of values.
class Args {
public:
    Args(std::string_view command, std::string_view body, BodyKind kind);

    [[nodiscard]] std::expected<std::string, std::string> string(std::string_view key) const;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_string(std::string_view key) const;
    [[nodiscard]] std::expected<std::uint32_t, std::string> u32(std::string_view key) const;
    [[nodiscard]] std::expected<std::optional<std::uint32_t>, std::string> optional_u32(std::string_view key) const;
    [[nodiscard]] std::expected<bool, std::string> boolean(std::string_view key) const;
    [[nodiscard]] std::expected<std::optional<bool>, std::string> optional_boolean(std::string_view key) const;
    // A byte array: a JSON array of integers 0 to 255.
    [[nodiscard]] std::expected<Bytes, std::string> bytes(std::string_view key) const;
    [[nodiscard]] std::expected<std::optional<Bytes>, std::string> optional_bytes(std::string_view key) const;
    // A JSON array of byte arrays.
    [[nodiscard]] std::expected<std::vector<Bytes>, std::string> byte_arrays(std::string_view key) const;

    // A record such as AppSettings, decoded by its own function. A key given twice inside the
    // record makes it invalid.
    template <class T>
    [[nodiscard]] std::expected<T, std::string> record(std::string_view key, RecordDecoder<T> decode) const {
        return required(record_member(key, Presence::Required, decode));
    }

    [[nodiscard]] std::string_view command() const { return m_command; }

private:
    enum class Presence { Required, Optional };

    // The member's raw text; nullopt when it is missing or (for an optional member) null.
    [[nodiscard]] std::expected<std::optional<std::string_view>, std::string> raw(std::string_view key,
                                                                                  Presence presence) const;

    // Reads a member with `decode(body, member_text)`, which answers the value or a reason.
    template <class T, class Decode>
    [[nodiscard]] std::expected<std::optional<T>, std::string> member(std::string_view key, Presence presence,
                                                                      Decode decode) const {
        auto text = raw(key, presence);
        if (!text) return std::unexpected(text.error());
        if (!*text) return std::optional<T>();
        std::expected<T, std::string> decoded = decode(m_body, **text);
        if (!decoded) return std::unexpected(invalid(key, decoded.error()));
        return std::optional<T>(std::move(*decoded));
    }

    // A member parsed as a JSON value and then converted; conversion faults are located.
    template <class T, class Convert>
    [[nodiscard]] std::expected<std::optional<T>, std::string> value_member(std::string_view key, Presence presence,
                                                                            json::DuplicateKeys duplicates,
                                                                            Convert convert) const {
        return member<T>(key, presence,
                         [&](std::string_view body, std::string_view text) -> std::expected<T, std::string> {
                             auto value = json::parse_within(body, text, duplicates);
                             if (!value) return std::unexpected(value.error());
                             auto converted = convert(*value);
                             if (!converted) return std::unexpected(converted.error() + at(text));
                             return std::move(*converted);
                         });
    }

    template <class T>
    [[nodiscard]] std::expected<std::optional<T>, std::string> record_member(std::string_view key, Presence presence,
                                                                             RecordDecoder<T> decode) const {
        return value_member<T>(key, presence, json::DuplicateKeys::Reject, decode);
    }

    // Unwraps a required read, which never answers "not given".
    template <class T>
    static std::expected<T, std::string> required(std::expected<std::optional<T>, std::string> read) {
        if (!read) return std::unexpected(read.error());
        return std::move(**read);
    }

    [[nodiscard]] std::string invalid(std::string_view key, std::string_view reason) const;
    // " at line L column C" for a member's text inside the body.
    [[nodiscard]] std::string at(std::string_view text) const;

    std::string_view m_command;
    std::string_view m_body;
    BodyKind m_kind;
    mutable std::optional<std::expected<std::vector<json::RawMember>, std::string>> m_members;
};

}  // namespace bridge
