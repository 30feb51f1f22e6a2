/*
 * Checks a shell call's JSON arguments against a table that lists, per operation, the keys it
 * reads and their types. The check looks the operation up, walks its keys in table order and stops
 * at the first present value of another type, whose error text names key, operation and expected
 * type. Small predicates decide the types, including nested arrays and filters. The table is built
 * once, on first use, and then only read.
 */
#include "platform/shell_argument_check.h"

#include <algorithm>
#include <initializer_list>
#include <unordered_map>
#include <vector>

namespace platform {
namespace {

// A new enumerator needs a case in both type_name and has_type: without one, has_type answers
// false and every present value of that type is refused.
enum class Type {
    String,
    Number,
    Boolean,
    Strings,  // an array of strings
    Filters,  // an array of {name: string, extensions: array of strings}
};

// The name is a view, so it must point at text that lives as long as the table; string literals
// do.
struct Key {
    std::string_view name;
    Type type;
};

using Keys = std::vector<Key>;

std::string_view type_name(Type type) {
    switch (type) {
        case Type::String:
            return "a string";
        case Type::Number:
            return "a number";
        case Type::Boolean:
            return "a boolean";
        case Type::Strings:
            return "an array of strings";
        case Type::Filters:
            return "an array of filters, each {name: string, extensions: array of strings}";
    }
    return "";
}

// A missing key and an explicit null count the same, so a page may send "x": null to mean "use the
// default".
bool is_absent(const json::Value* value) {
    return !value || value->is_null();
}

// An empty array passes, because all_of holds over no elements.
bool is_strings(const json::Value& value) {
    return value.is_array() && std::ranges::all_of(value.as_array(), &json::Value::is_string);
}

// Both members may be missing or null, so {"extensions":["png"]} and even {} are filters, while
// {"extensions":"png"} is not.
bool is_filter(const json::Value& value) {
    if (!value.is_object()) return false;
    const json::Value* name = value.find("name");
    const json::Value* extensions = value.find("extensions");
    return (is_absent(name) || name->is_string()) && (is_absent(extensions) || is_strings(*extensions));
}

bool has_type(const json::Value& value, Type type) {
    switch (type) {
        case Type::String:
            return value.is_string();
        case Type::Number:
            return value.is_number();
        case Type::Boolean:
            return value.is_bool();
        case Type::Strings:
            return is_strings(value);
        case Type::Filters:
            return value.is_array() && std::ranges::all_of(value.as_array(), is_filter);
    }
    return false;
}

// Puts an operation's own keys before the shared ones in `more`. This order decides which error is
// reported: window_set_size with a wrong width and a wrong label names width.
Keys keys(std::initializer_list<Key> listed, const Keys& more = {}) {
    Keys all(listed);
    all.insert(all.end(), more.begin(), more.end());
    return all;
}

// The shared lists must be initialised before the table, which copies them into its entries.
const std::unordered_map<std::string_view, Keys>& operation_keys() {
    static const Keys label{{"label", Type::String}};
    static const Keys window_options{
        {"label", Type::String},
        {"url", Type::String},
        {"title", Type::String},
        {"width", Type::Number},
        {"height", Type::Number},
        {"x", Type::Number},
        {"y", Type::Number},
        {"center", Type::Boolean},
        {"resizable", Type::Boolean},
        {"decorations", Type::Boolean},
        {"transparent", Type::Boolean},
        {"alwaysOnTop", Type::Boolean},
        {"skipTaskbar", Type::Boolean},
        {"visible", Type::Boolean},
        {"focus", Type::Boolean},
        {"ownWebProcess", Type::Boolean},
    };
    // A key the handler reads belongs here too. The typed getters treat a value of another type as
    // absent, so an unlisted key of the wrong type would quietly take its default.
    static const std::unordered_map<std::string_view, Keys> table{
        {"window_create", window_options},
        {"window_prepare",
         keys({{"oneAtATime", Type::Boolean}, {"keepDrawn", Type::Boolean}, {"expiresAfterMs", Type::Number}},
              window_options)},
        {"window_exists", label},
        {"window_show", label},
        {"window_hide", label},
        {"window_hide_off_screen", keys({{"withinMs", Type::Number}}, label)},
        {"window_focus", label},
        {"window_close", label},
        {"window_is_visible", label},
        {"window_center", label},
        {"window_set_size", keys({{"width", Type::Number}, {"height", Type::Number}}, label)},
        {"window_set_position", keys({{"x", Type::Number}, {"y", Type::Number}}, label)},
        {"window_set_always_on_top", keys({{"value", Type::Boolean}}, label)},
        {"window_set_visible_on_all_workspaces", keys({{"value", Type::Boolean}}, label)},
        {"window_start_move_drag", label},
        {"window_outer_position", label},
        {"window_inner_size", label},
        {"opener_open_url", keys({{"url", Type::String}})},
        {"dialog_open", keys({{"title", Type::String},
                              {"multiple", Type::Boolean},
                              {"directory", Type::Boolean},
                              {"defaultPath", Type::String},
                              {"filters", Type::Filters}})},
        {"dialog_save", keys({{"title", Type::String}, {"defaultPath", Type::String}, {"filters", Type::Filters}})},
        {"dialog_message",
         keys(
             {{"title", Type::String}, {"message", Type::String}, {"kind", Type::String}, {"buttons", Type::Strings}})},
    };
    return table;
}

}  // namespace

std::expected<void, std::string> check_shell_arguments(std::string_view operation, const json::Value& object) {
    auto listed = operation_keys().find(operation);
    // Operations without an entry pass whatever they are given: window_list accepts {"label":7}.
    if (listed == operation_keys().end()) return {};
    // The walk follows the table and not the object, so members the operation does not know are
    // ignored.
    for (const Key& key : listed->second) {
        const json::Value* value = object.find(key.name);
        // is_absent must come first, since it guards the dereference of `value`.
        if (is_absent(value) || has_type(*value, key.type)) continue;
        return std::unexpected("invalid args `" + std::string(key.name) + "` for shell operation `" +
                               std::string(operation) + "`: expected " + std::string(type_name(key.type)));
    }
    return {};
}

}  // namespace platform
