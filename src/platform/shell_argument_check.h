#pragma once

// The keys each shell operation reads and the type each must have. A key that is absent (or null)
// takes the operation's default; a key of another type refuses the whole call before anything is
// done, as the bridge's commands refuse theirs.

#include <expected>
#include <string>
#include <string_view>

#include "json/value.h"

namespace platform {

// Fails with "invalid args `{key}` for shell operation `{operation}`: expected {type}" for the first
// key of the wrong type. An operation that reads no keys accepts any object.
[[nodiscard]] std::expected<void, std::string> check_shell_arguments(std::string_view operation,
                                                                     const json::Value& object);

}  // namespace platform
