/*
 * Implements reads of a JSON value held in a variant: each accessor tests which alternative is
 * stored and falls back to a default on a mismatch. The const accessors leave the value alone,
 * whereas the mutable container accessors change its kind if needed.
 */
#include "json/value.h"

#include "json/writer.h"

namespace json {

namespace {

// The const accessors return references, so their fallbacks need objects that outlive the call.
const std::string g_empty_string;
const Value::Array g_empty_array;
const Value::Object g_empty_object;

}  // namespace

bool Value::as_bool() const {
    const bool* b = std::get_if<bool>(&m_data);
    return b ? *b : false;
}

// Doubles are truncated toward zero, so 1.9 gives 1. The upper test uses 2^63, because INT64_MAX
// itself has no exact double.
std::int64_t Value::as_int64() const {
    if (const auto* n = std::get_if<std::int64_t>(&m_data)) return *n;
    if (const auto* d = std::get_if<double>(&m_data)) {
        // Casting a double outside the int64 range is undefined behaviour; clamp instead.
        if (*d >= 9223372036854775808.0) return INT64_MAX;
        // A value unequal to itself is NaN, which gives 0.
        if (*d <= -9223372036854775808.0 || *d != *d) return *d != *d ? 0 : INT64_MIN;
        return static_cast<std::int64_t>(*d);
    }
    return 0;
}

double Value::as_double() const {
    if (const auto* n = std::get_if<std::int64_t>(&m_data)) return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&m_data)) return *d;
    return 0.0;
}

const std::string& Value::as_string() const {
    const auto* s = std::get_if<std::string>(&m_data);
    return s ? *s : g_empty_string;
}

const Value::Array& Value::as_array() const {
    const auto* a = std::get_if<Array>(&m_data);
    return a ? *a : g_empty_array;
}

const Value::Object& Value::as_object() const {
    const auto* o = std::get_if<Object>(&m_data);
    return o ? *o : g_empty_object;
}

// Discards any content of another kind, so a null or a number becomes an empty array ready to be
// filled.
Value::Array& Value::as_array() {
    if (!is_array()) m_data = Array{};
    return std::get<Array>(m_data);
}

Value::Object& Value::as_object() {
    if (!is_object()) m_data = Object{};
    return std::get<Object>(m_data);
}

const Value* Value::find(std::string_view key) const {
    const auto* members = std::get_if<Object>(&m_data);
    if (!members) return nullptr;
    // Searches from the back so that the last of several equal keys wins.
    for (auto it = members->rbegin(); it != members->rend(); ++it) {
        if (it->first == key) return &it->second;
    }
    return nullptr;
}

std::string describe(const Value& value) {
    if (value.is_null()) return "null";
    if (value.is_bool()) return value.as_bool() ? "boolean `true`" : "boolean `false`";
    // Must precede the is_number test, which is also true for integers.
    if (value.is_integer()) return "integer `" + std::to_string(value.as_int64()) + "`";
    if (value.is_number()) return "floating point `" + write(value) + "`";
    if (value.is_string()) return "string " + quote(value.as_string());
    if (value.is_array()) return "sequence";
    return "map";
}

}  // namespace json
