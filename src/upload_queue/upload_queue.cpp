#include "upload_queue/upload_queue.h"

#include <initializer_list>
#include <string_view>

#include "db/row_reader.h"

namespace upload_queue {

namespace {

constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS pending_uploads ("
    "id TEXT PRIMARY KEY, "
    "filepath TEXT NOT NULL, "
    "filename TEXT NOT NULL, "
    "status TEXT NOT NULL DEFAULT 'pending', "
    "attempts INTEGER NOT NULL DEFAULT 0, "
    "last_error TEXT, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')))";

std::unexpected<std::string> fail(std::string_view prefix, std::string_view detail) {
    return std::unexpected(std::string(prefix) + std::string(detail));
}

// Runs one changing statement with text parameters ?1, ?2, … in order.
std::expected<void, std::string> run_with_texts(const db::Folders& folders, std::string_view prefix,
                                                std::string_view sql, std::initializer_list<std::string_view> texts) {
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    auto statement = connection->prepare(sql);
    if (!statement) return fail(prefix, statement.error());
    int index = 1;
    for (std::string_view text : texts) {
        if (auto bound = statement->bind_text(index++, text); !bound) return fail(prefix, bound.error());
    }
    if (auto done = statement->run(); !done) return fail(prefix, done.error());
    return {};
}

}  // namespace

std::expected<db::Connection, std::string> get_db(const db::Folders& folders) {
    return db::open_store(folders, create_table_sql, "Failed to create pending_uploads table: ");
}

std::expected<void, std::string> queue_upload(const std::string& id, const std::string& filepath,
                                              const std::string& filename, const db::Folders& folders) {
    return run_with_texts(folders, "Failed to queue upload: ",
                          "INSERT OR REPLACE INTO pending_uploads (id, filepath, filename, status, attempts) "
                          "VALUES (?1, ?2, ?3, 'pending', 0)",
                          {id, filepath, filename});
}

std::expected<std::vector<PendingUpload>, std::string> get_pending_uploads(const db::Folders& folders) {
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    auto statement = connection->prepare(
        "SELECT id, filepath, filename, status, attempts, last_error, created_at FROM pending_uploads "
        "WHERE status IN ('pending', 'failed') ORDER BY created_at ASC");
    if (!statement) return fail("Query prepare failed: ", statement.error());

    std::vector<PendingUpload> entries;
    for (;;) {
        auto has_row = statement->step();
        if (!has_row) return fail("Row read failed: ", has_row.error());
        if (!*has_row) return entries;
        db::RowReader columns(*statement);
        PendingUpload entry{
            .id = columns.text(0),
            .filepath = columns.text(1),
            .filename = columns.text(2),
            .status = columns.text(3),
            .attempts = columns.u32(4),
            .last_error = columns.optional_text(5),
            .created_at = columns.text(6),
        };
        auto checked = columns.finish(std::move(entry));
        if (!checked) return fail("Row read failed: ", checked.error());
        entries.push_back(std::move(*checked));
    }
}

std::expected<void, std::string> mark_upload_done(const std::string& id, const db::Folders& folders) {
    return run_with_texts(folders, "Failed to remove upload: ", "DELETE FROM pending_uploads WHERE id = ?1", {id});
}

std::expected<void, std::string> mark_upload_failed(const std::string& id, const std::string& error,
                                                    const db::Folders& folders) {
    return run_with_texts(folders, "Failed to update upload status: ",
                          "UPDATE pending_uploads SET status = 'failed', attempts = attempts + 1, last_error = ?2 "
                          "WHERE id = ?1",
                          {id, error});
}

}  // namespace upload_queue
