#pragma once

#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "db/connection.h"

namespace db {

using FolderResolver = std::function<std::expected<std::filesystem::path, std::string>()>;

// Where the history and the upload queue keep their files. Each operation resolves the folders
// afresh (the resolvers create them when missing and report the application folder's own errors).
struct Folders {
    FolderResolver data_dir;
    FolderResolver captures_dir;
};

// The program's folders: the application data folder and its "captures" folder.
[[nodiscard]] Folders app_folders();

// Folders rooted at `data_dir`, with "captures" inside it; created on demand. Tests and benchmarks
// use this to work in a temporary folder.
[[nodiscard]] Folders folders_at(std::filesystem::path data_dir);

inline constexpr const char* database_file_name = "captures.db";

// Opens "captures.db" in the data folder and creates a store's table when it does not exist:
// the data folder's own errors as they are, "Failed to open database: " + the database's text,
// or `create_failure_prefix` + the database's text.
[[nodiscard]] std::expected<Connection, std::string> open_store(const Folders& folders,
                                                                std::string_view create_table_sql,
                                                                std::string_view create_failure_prefix);

}  // namespace db
