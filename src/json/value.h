#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace json {

// One JSON value. Objects keep their members in document order (and keep every member of a
// duplicated key; `find` answers the last one, as JavaScript's JSON.parse does), because the
// settings file is written back in a fixed key order and tests compare it byte for byte.
class Value {
public:
    using Array = std::vector<Value>;
    using Member = std::pair<std::string, Value>;
    using Object = std::vector<Member>;

    Value() = default;
    Value(std::nullptr_t) {}
    Value(bool b) : m_data(b) {}
    template <std::integral T>
    requires(!std::same_as<T, bool>) Value(T n) {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(std::int64_t)) {
            if (n > static_cast<std::uint64_t>(INT64_MAX)) {
                m_data = static_cast<double>(n);
                return;
            }
        }
        m_data = static_cast<std::int64_t>(n);
    }
    Value(double d) : m_data(d) {}
    Value(const char* s) : m_data(std::string(s)) {}
    Value(std::string_view s) : m_data(std::string(s)) {}
    Value(std::string s) : m_data(std::move(s)) {}
    Value(Array a) : m_data(std::move(a)) {}
    Value(Object o) : m_data(std::move(o)) {}

    [[nodiscard]] bool is_null() const { return std::holds_alternative<std::nullptr_t>(m_data); }
    [[nodiscard]] bool is_bool() const { return std::holds_alternative<bool>(m_data); }
    [[nodiscard]] bool is_number() const { return is_integer() || std::holds_alternative<double>(m_data); }
    // True when the number was written without fraction or exponent and fits an int64.
    [[nodiscard]] bool is_integer() const { return std::holds_alternative<std::int64_t>(m_data); }
    [[nodiscard]] bool is_string() const { return std::holds_alternative<std::string>(m_data); }
    [[nodiscard]] bool is_array() const { return std::holds_alternative<Array>(m_data); }
    [[nodiscard]] bool is_object() const { return std::holds_alternative<Object>(m_data); }

    // The accessors never throw: asked for the wrong kind they answer false, 0, an empty string,
    // array or object. Callers check the kind first when it matters.
    [[nodiscard]] bool as_bool() const;
    [[nodiscard]] std::int64_t as_int64() const;
    [[nodiscard]] double as_double() const;
    [[nodiscard]] const std::string& as_string() const;
    [[nodiscard]] const Array& as_array() const;
    [[nodiscard]] const Object& as_object() const;
    [[nodiscard]] Array& as_array();
    [[nodiscard]] Object& as_object();

    // The value of the last member named `key`, or null when this is not an object or has no
    // such member.
    [[nodiscard]] const Value* find(std::string_view key) const;

    bool operator==(const Value&) const = default;

private:
    std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object> m_data;
};

// A short description of a value for error texts: "integer `-5`", "floating point `1.5`",
// "string \"abc\"", "boolean `true`", "null", "sequence", "map".
[[nodiscard]] std::string describe(const Value&);

}  // namespace json
