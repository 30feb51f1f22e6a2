#pragma once

#include <expected>
#include <string>

namespace history {

// A random version 4 UUID in lowercase hyphenated form, drawn from the kernel's random source.
[[nodiscard]] std::expected<std::string, std::string> new_capture_id();

}  // namespace history
