#pragma once

#include <string>
#include <string_view>

#include "json/value.h"

namespace json {

// Compact text: no whitespace at all.
[[nodiscard]] std::string write(const Value&);

// The settings file format: one member or element per line, two spaces per level, ": " after a
// key, empty containers as "{}" and "[]", no newline after the last character.
[[nodiscard]] std::string write_pretty(const Value&);

// A JSON string literal. Besides `"`, `\` and control characters it escapes U+2028 and U+2029,
// so the literal can be pasted into a script unchanged; ill-formed UTF-8 becomes U+FFFD, so the
// result is always valid JSON.
[[nodiscard]] std::string quote(std::string_view utf8);
void append_quoted(std::string& out, std::string_view utf8);

}  // namespace json
