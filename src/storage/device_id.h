#pragma once

#include <expected>
#include <string>

namespace storage {

// A random version 4 UUID in lowercase hyphenated form (36 characters), from getrandom().
[[nodiscard]] std::expected<std::string, std::string> random_uuid_v4();

// The id in "device_id" of the data directory, created on first use and from then on returned
// exactly as stored (neither trimmed nor checked).
[[nodiscard]] std::expected<std::string, std::string> get_device_id();

}  // namespace storage
