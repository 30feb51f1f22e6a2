#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "db/connection.h"

namespace db {

// A "captures.db" that is no database ("file is not a database") or whose schema cannot be read
// would make every history and queue command fail for good. Such a file is set aside under a name
// with the time ("captures.db.damaged-{milliseconds since 1970}", its journal files beside it under
// the same name), kept for whoever wants to look into it, and a fresh database takes its place.
// The fresh database carries a mark until a store that can rebuild its content from elsewhere (the
// history, from the capture files) has done so.

// Moves the damaged file and its journal files aside; answers the new name of the file.
[[nodiscard]] std::expected<std::filesystem::path, std::string> set_aside_damaged(const std::filesystem::path& file);

// Marks a fresh database as started after damage, asks whether it is so marked, and takes the mark off.
[[nodiscard]] std::expected<void, std::string> mark_started_after_damage(Connection& connection);
[[nodiscard]] bool started_after_damage(Connection& connection);
[[nodiscard]] std::expected<void, std::string> clear_started_after_damage(Connection& connection);

// Who is told, once per damaged file, that it was set aside (the program shows the user a message).
// Called on the thread of the store's operation.
using DamageListener = std::function<void(const std::filesystem::path& kept_as)>;
void set_damage_listener(DamageListener listener);
void announce_damage(const std::filesystem::path& kept_as);

// What the user is told.
[[nodiscard]] std::string damage_notice(const std::filesystem::path& kept_as);

}  // namespace db
