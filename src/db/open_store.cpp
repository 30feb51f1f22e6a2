/*
 * Opens the store's database and runs its create-table statement, whose failure is also how a
 * damaged file is noticed. If the connection then reports damage, the file is set aside, a fresh
 * one is opened and marked, and the statement runs once more on it. A second failure is final.
 */
#include "db/damaged_database.h"
#include "db/folders.h"

namespace db {

namespace {

// Replaces a damaged database file by a fresh one, marked so that the history rebuilds itself.
std::expected<Connection, std::string> start_afresh(const std::filesystem::path& file) {
    auto kept = set_aside_damaged(file);
    if (!kept) return std::unexpected(kept.error());
    auto fresh = Connection::open(file);
    if (!fresh) return std::unexpected(fresh.error());
    if (auto marked = mark_started_after_damage(*fresh); !marked) return std::unexpected(marked.error());
    // Comes last, so a recovery that fails at an earlier step announces nothing.
    announce_damage(*kept);
    return fresh;
}

}  // namespace

std::expected<Connection, std::string> open_store(const Folders& folders, std::string_view create_table_sql,
                                                  std::string_view create_failure_prefix) {
    auto data_dir = folders.data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    const auto file = *data_dir / database_file_name;
    auto connection = Connection::open(file);
    if (!connection) return std::unexpected("Failed to open database: " + connection.error());
    auto created = connection->execute(create_table_sql);
    if (!created && connection->holds_damaged_file()) {
        // The damaged file's connection goes before the file is moved.
        connection = std::unexpected(std::string());
        connection = start_afresh(file);
        // `created` still holds the first failure, so the caller gets that text and not the one
        // from the failed recovery.
        if (!connection) return std::unexpected(std::string(create_failure_prefix) + created.error());
        created = connection->execute(create_table_sql);
    }
    if (!created) return std::unexpected(std::string(create_failure_prefix) + created.error());
    return connection;
}

}  // namespace db
