#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace json {

// Typed reads of one value. The error texts name what was found and what was wanted:
// "invalid value: integer `-5`, expected u32", "invalid type: string \"x\", expected a boolean".
[[nodiscard]] std::expected<std::string, std::string> to_string(const Value&);
[[nodiscard]] std::expected<bool, std::string> to_bool(const Value&);
[[nodiscard]] std::expected<std::uint32_t, std::string> to_u32(const Value&);

// Reads the members of one JSON object into a record type. Members the record does not know are
// ignored; a missing required member or one of the wrong type is an error. The first error is
// kept and later reads answer defaults, so a decoder reads every field in a row and asks
// `finish` at the end:
//
//     json::RecordReader r(value, "HotkeySettings");
//     HotkeySettings h{r.string("region"), r.string("fullscreen"), r.string("active_window")};
//     return r.finish(std::move(h));
class RecordReader {
public:
    // `path` names the record in error texts: the struct name at the top, the member's key for a
    // nested record ("hotkeys").
    RecordReader(const Value& object, std::string_view path);

    std::string string(std::string_view key);
    bool boolean(std::string_view key);
    std::uint32_t u32(std::string_view key);
    // Missing and null both read as nullopt.
    std::optional<std::string> optional_string(std::string_view key);
    std::optional<std::uint32_t> optional_u32(std::string_view key);
    // A nested record's object, or nullptr (after recording the error) when the member is missing
    // or not an object. Read it with a reader of its own and hand that to `take_error`.
    const Value* object(std::string_view key);
    void take_error(const RecordReader& nested);

    [[nodiscard]] bool ok() const { return m_error.empty(); }
    [[nodiscard]] const std::string& error() const { return m_error; }

    template <class T>
    std::expected<T, std::string> finish(T record) const {
        if (!ok()) return std::unexpected(m_error);
        return record;
    }

private:
    // The member's value when the record can go on reading it; nullptr when missing (recording
    // "missing field" if `required`) or after an earlier error.
    const Value* member(std::string_view key, bool required);
    void fail_member(std::string_view key, const std::string& reason);

    template <class T, class Convert>
    T required(std::string_view key, Convert convert);
    template <class T, class Convert>
    std::optional<T> optional(std::string_view key, Convert convert);

    const Value& m_object;
    std::string m_path;
    std::string m_error;
};

}  // namespace json
