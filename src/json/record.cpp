/*
 * Converts JSON values to C++ types and reads an object's members on top of those conversions,
 * turning each failure into a text that names the value found, the type wanted and, for a member,
 * its key and record. Every read first goes through one lookup that refuses to continue once an
 * error is stored, so the first failure wins and later reads answer defaults. A non-empty error
 * string is the only failure flag.
 */
#include "json/record.h"

namespace json {

namespace {

std::string invalid_type(const Value& value, std::string_view expected) {
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

// For a value of the right kind but outside the allowed range; invalid_type covers the wrong kind.
std::string invalid_value(const Value& value, std::string_view expected) {
    return "invalid value: " + describe(value) + ", expected " + std::string(expected);
}

// `low` and `high` must lie within T, or the final cast would change the number. For u32,
// 4294967296 is an integer above `high` and gives "invalid value", while 1.5, or 1.0, is stored as
// a double and gives "invalid type".
template <class T>
std::expected<T, std::string> to_integer(const Value& value, std::string_view name, std::int64_t low,
                                         std::int64_t high) {
    if (!value.is_integer()) return std::unexpected(invalid_type(value, name));
    const std::int64_t n = value.as_int64();
    if (n < low || n > high) return std::unexpected(invalid_value(value, name));
    return static_cast<T>(n);
}

}  // namespace

std::expected<std::string, std::string> to_string(const Value& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.as_string();
}

std::expected<bool, std::string> to_bool(const Value& value) {
    if (!value.is_bool()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.as_bool();
}

std::expected<std::uint32_t, std::string> to_u32(const Value& value) {
    return to_integer<std::uint32_t>(value, "u32", 0, 4294967295);
}

// Keeps a reference to `object`, which must outlive the reader. A non-object sets the error here,
// so no later read looks anything up.
RecordReader::RecordReader(const Value& object, std::string_view path) : m_object(object), m_path(path) {
    if (!object.is_object()) m_error = invalid_type(object, "struct " + m_path);
}

// A member that is present but null is returned as a value, not treated as missing; the callers
// decide what null means.
const Value* RecordReader::member(std::string_view key, bool required) {
    if (!ok()) return nullptr;
    const Value* value = m_object.find(key);
    if (!value && required) m_error = "missing field `" + std::string(key) + "` in " + m_path;
    return value;
}

// Overwrites m_error without checking it, so call it only after member() has returned a value,
// which implies no earlier error.
void RecordReader::fail_member(std::string_view key, const std::string& reason) {
    m_error = reason + " for field `" + std::string(key) + "` in " + m_path;
}

template <class T, class Convert>
T RecordReader::required(std::string_view key, Convert convert) {
    const Value* value = member(key, true);
    // The default is indistinguishable from a real empty string, false or 0; only ok() or finish()
    // tells them apart.
    if (!value) return T{};
    auto converted = convert(*value);
    if (!converted) {
        fail_member(key, converted.error());
        return T{};
    }
    return std::move(*converted);
}

template <class T, class Convert>
std::optional<T> RecordReader::optional(std::string_view key, Convert convert) {
    const Value* value = member(key, false);
    // Also reached after an earlier error, so nullopt alone does not prove that the member was
    // absent.
    if (!value || value->is_null()) return std::nullopt;
    auto converted = convert(*value);
    if (!converted) {
        fail_member(key, converted.error());
        return std::nullopt;
    }
    return std::move(*converted);
}

std::string RecordReader::string(std::string_view key) {
    return required<std::string>(key, json::to_string);
}

bool RecordReader::boolean(std::string_view key) {
    return required<bool>(key, to_bool);
}

std::uint32_t RecordReader::u32(std::string_view key) {
    return required<std::uint32_t>(key, to_u32);
}

std::optional<std::string> RecordReader::optional_string(std::string_view key) {
    return optional<std::string>(key, json::to_string);
}

std::optional<std::uint32_t> RecordReader::optional_u32(std::string_view key) {
    return optional<std::uint32_t>(key, to_u32);
}

const Value* RecordReader::object(std::string_view key) {
    const Value* value = member(key, true);
    if (value && !value->is_object()) {
        fail_member(key, invalid_type(*value, "a map"));
        return nullptr;
    }
    return value;
}

// Copies the nested text unchanged, since it already names its own record, and keeps an error this
// reader had first.
void RecordReader::take_error(const RecordReader& nested) {
    if (ok() && !nested.ok()) m_error = nested.error();
}

}  // namespace json
