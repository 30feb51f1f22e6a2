/*
 * Looks a key up in a parsed object and yields its value only when the type matches; a missing
 * key, a null and another type all give nullopt, so callers add defaults with value_or.
 */
#pragma once

// Reading the argument object of a shell call: small typed getters over a parsed JSON object.

#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace platform {

class ShellArguments {
public:
    explicit ShellArguments(const json::Value& object) : m_object(object) {}

    [[nodiscard]] std::optional<std::string> string(std::string_view key) const {
        const json::Value* value = m_object.find(key);
        if (!value || !value->is_string()) return std::nullopt;
        return value->as_string();
    }
    [[nodiscard]] std::optional<double> number(std::string_view key) const {
        const json::Value* value = m_object.find(key);
        if (!value || !value->is_number()) return std::nullopt;
        return value->as_double();
    }
    [[nodiscard]] std::optional<bool> boolean(std::string_view key) const {
        const json::Value* value = m_object.find(key);
        if (!value || !value->is_bool()) return std::nullopt;
        return value->as_bool();
    }
    // Unlike the typed getters, this tells a null from a missing key; the pointer leads into the
    // parsed object.
    [[nodiscard]] const json::Value* value(std::string_view key) const { return m_object.find(key); }

private:
    // Held by reference: the parsed object must outlive this reader.
    const json::Value& m_object;
};

}  // namespace platform
