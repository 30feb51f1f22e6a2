/*
 * Keeps the upload queue in one SQLite table. Each operation opens a connection through get_db,
 * which creates the table or adds its missing columns first, so the statements can rely on the
 * full set of columns. Changing operations go through run, which binds their parameters in order
 * and puts a prefix on errors; get_pending_uploads reads rows itself. An entry is inserted or
 * reset by queue_upload, updated by the failure and progress functions, and deleted once done.
 */
#include "upload_queue/upload_queue.h"

#include <array>
#include <set>
#include <string_view>

#include "db/row_reader.h"

namespace upload_queue {

namespace {

// IF NOT EXISTS leaves an existing table exactly as it is, so a change here reaches new databases
// only. A new column also needs an entry in added_columns to reach the older ones.
constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS pending_uploads ("
    "id TEXT PRIMARY KEY, "
    "filepath TEXT NOT NULL, "
    "filename TEXT NOT NULL, "
    "status TEXT NOT NULL DEFAULT 'pending', "
    "attempts INTEGER NOT NULL DEFAULT 0, "
    "last_error TEXT, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "media_id TEXT, "
    "collection_title TEXT, "
    "collection_id TEXT, "
    "unconfirmed_sends INTEGER NOT NULL DEFAULT 0, "
    "next_attempt_at TEXT)";

constexpr std::string_view create_failure = "Failed to create pending_uploads table: ";

// Columns added after the first release, each with the clause that adds it to an older table. Adding
// a column that may be NULL, or has a constant default, leaves every existing row as it was, and
// older versions of the program, which name their columns, read and write the table as before.
struct AddedColumn {
    std::string_view name;
    std::string_view add_sql;
};
// Each name must equal the column its SQL adds, because the name alone decides whether the
// statement runs and whether a failed one may be ignored.
constexpr std::array added_columns{
    AddedColumn{"media_id", "ALTER TABLE pending_uploads ADD COLUMN media_id TEXT"},
    AddedColumn{"collection_title", "ALTER TABLE pending_uploads ADD COLUMN collection_title TEXT"},
    AddedColumn{"collection_id", "ALTER TABLE pending_uploads ADD COLUMN collection_id TEXT"},
    AddedColumn{"unconfirmed_sends",
                "ALTER TABLE pending_uploads ADD COLUMN unconfirmed_sends INTEGER NOT NULL DEFAULT 0"},
    AddedColumn{"next_attempt_at", "ALTER TABLE pending_uploads ADD COLUMN next_attempt_at TEXT"},
};

std::unexpected<std::string> fail(std::string_view prefix, std::string_view detail) {
    return std::unexpected(std::string(prefix) + std::string(detail));
}

// Lists the columns the table really has in this database. The transparent comparison
// (std::less<>) lets callers look up a string_view without building a string.
std::expected<std::set<std::string, std::less<>>, std::string> column_names(db::Connection& connection) {
    auto statement = connection.prepare("SELECT name FROM pragma_table_info('pending_uploads')");
    if (!statement) return std::unexpected(statement.error());
    std::set<std::string, std::less<>> names;
    for (;;) {
        auto has_row = statement->step();
        if (!has_row) return std::unexpected(has_row.error());
        if (!*has_row) return names;
        auto name = statement->text(0);
        if (!name) return std::unexpected(name.error());
        names.insert(std::move(*name));
    }
}

// Brings a table made by an older version up to the columns above. Another connection may add the
// same column at the same moment; its failure here is then no failure, which the second look shows.
std::expected<void, std::string> add_missing_columns(db::Connection& connection) {
    auto names = column_names(connection);
    if (!names) return fail(create_failure, names.error());
    // A shortcut for the usual case of a complete table: 7 original columns (id to created_at)
    // plus the 5 added ones make 12. It compares counts, not names, so the 7 must stay equal to
    // the number of columns in create_table_sql that are not in added_columns.
    if (names->size() >= 7 + added_columns.size()) return {};
    for (const AddedColumn& column : added_columns) {
        if (names->contains(column.name)) continue;
        if (auto added = connection.execute(column.add_sql); !added) {
            auto again = column_names(connection);
            // If the second look fails as well, the error reported is still that of the ALTER
            // statement, which is the cause.
            if (!again || !again->contains(column.name)) return fail(create_failure, added.error());
        }
    }
    return {};
}

// A text parameter, or NULL.
std::expected<void, std::string> bind(db::Statement& statement, int index, const std::optional<std::string>& text) {
    return statement.bind_optional_text(index, text);
}

// Callers wrap a std::string in std::string_view to pick this overload. A plain std::string
// converts equally well to the optional text above, and the call would be ambiguous.
std::expected<void, std::string> bind(db::Statement& statement, int index, std::string_view text) {
    return statement.bind_text(index, text);
}

std::expected<void, std::string> bind(db::Statement& statement, int index, std::optional<std::uint32_t> number) {
    // Zero is a number here and is bound as 0; only an absent value becomes NULL. The SQL relies
    // on that difference in its coalesce and IS NULL tests.
    if (number) return statement.bind_int(index, *number);
    return statement.bind_optional_text(index, std::nullopt);
}

// Runs one changing statement with the parameters ?1, ?2, … in order.
template <typename... Params>
std::expected<void, std::string> run(const db::Folders& folders, std::string_view prefix, std::string_view sql,
                                     const Params&... params) {
    auto connection = get_db(folders);
    // Passed on without the prefix, since a failure to add columns already carries create_failure.
    if (!connection) return std::unexpected(connection.error());
    auto statement = connection->prepare(sql);
    if (!statement) return fail(prefix, statement.error());
    int index = 1;
    // Starts out as success. The fold below runs left to right, so the first parameter gets ?1,
    // the next ?2 and so on. After a failed bind the remaining ones are skipped, and the first
    // error is the one kept.
    std::expected<void, std::string> bound{};
    ((bound = bound ? bind(*statement, index++, params) : bound), ...);
    if (!bound) return fail(prefix, bound.error());
    if (auto done = statement->run(); !done) return fail(prefix, done.error());
    return {};
}

}  // namespace

// The column check runs on every open, not once per program run, so a database is brought up to
// date whichever operation reaches it first. For a complete table it costs one short query.
std::expected<db::Connection, std::string> get_db(const db::Folders& folders) {
    auto connection = db::open_store(folders, create_table_sql, create_failure);
    if (!connection) return connection;
    if (auto migrated = add_missing_columns(*connection); !migrated) return std::unexpected(migrated.error());
    return connection;
}

// In the conflict branch a bare column name means the stored row and "excluded" the new one. All
// right-hand sides see the row as it was before the update, so the filepath comparisons hold
// although filepath is assigned in the same statement. Queuing "/a.png" twice under one id keeps
// media_id; queuing "/b.png" under it next gives NULL, as the CASE has no ELSE. A request without
// a title leaves the stored title in place.
std::expected<void, std::string> queue_upload(const UploadRequest& request, const db::Folders& folders) {
    // What the service holds already (media, collection, sends that may have arrived) belongs to the
    // file; it stays when the same file is queued again, and goes when the entry names another file.
    return run(folders, "Failed to queue upload: ",
               "INSERT INTO pending_uploads (id, filepath, filename, status, attempts, collection_title) "
               "VALUES (?1, ?2, ?3, 'pending', 0, ?4) "
               "ON CONFLICT (id) DO UPDATE SET "
               "media_id = CASE WHEN filepath = excluded.filepath THEN media_id END, "
               "collection_id = CASE WHEN filepath = excluded.filepath THEN collection_id END, "
               "unconfirmed_sends = CASE WHEN filepath = excluded.filepath THEN unconfirmed_sends ELSE 0 END, "
               "collection_title = coalesce(excluded.collection_title, collection_title), "
               "filepath = excluded.filepath, filename = excluded.filename, status = 'pending', attempts = 0, "
               "last_error = NULL, next_attempt_at = NULL, created_at = datetime('now')",
               std::string_view(request.id), std::string_view(request.filepath), std::string_view(request.filename),
               request.collection_title);
}

std::expected<void, std::string> queue_upload(const std::string& id, const std::string& filepath,
                                              const std::string& filename, const db::Folders& folders) {
    return queue_upload(UploadRequest{.id = id, .filepath = filepath, .filename = filename}, folders);
}

std::expected<std::vector<PendingUpload>, std::string> get_pending_uploads(const db::Folders& folders) {
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    // The RowReader indexes below follow this column order, so a column added in the middle shifts
    // those after it. The last one, index 12, is computed: datetime texts have the form
    // "YYYY-MM-DD HH:MM:SS", so comparing them as text compares the times. They hold whole
    // seconds, so entries queued within the same second come in no fixed order.
    auto statement = connection->prepare(
        "SELECT id, filepath, filename, status, attempts, last_error, created_at, media_id, collection_title, "
        "collection_id, unconfirmed_sends, next_attempt_at, "
        "(next_attempt_at IS NULL OR next_attempt_at <= datetime('now')) FROM pending_uploads "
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
            .media_id = columns.optional_text(7),
            .collection_title = columns.optional_text(8),
            .collection_id = columns.optional_text(9),
            .unconfirmed_sends = columns.u32(10),
            .next_attempt_at = columns.optional_text(11),
            .due = columns.u32(12) != 0,
        };
        // Reads that failed show up only here, so the entry must not be used before finish has
        // accepted it.
        auto checked = columns.finish(std::move(entry));
        if (!checked) return fail("Row read failed: ", checked.error());
        entries.push_back(std::move(*checked));
    }
}

// Success deletes the row, so no finished status exists in the table. An id that is not queued
// matches no row, which SQLite does not treat as an error.
std::expected<void, std::string> mark_upload_done(const std::string& id, const db::Folders& folders) {
    return run(folders, "Failed to remove upload: ", "DELETE FROM pending_uploads WHERE id = ?1", std::string_view(id));
}

// The wait counts from now by the database's clock: with 90, ?3 is joined into '+90 seconds'.
// Without a value next_attempt_at becomes NULL, which get_pending_uploads reports as due. The
// increment happens inside the UPDATE, so no count has to be read first and two writers cannot
// lose one.
std::expected<void, std::string> mark_upload_failed(const std::string& id, const std::string& error,
                                                    std::optional<std::uint32_t> retry_after_seconds,
                                                    const db::Folders& folders) {
    return run(folders, "Failed to update upload status: ",
               "UPDATE pending_uploads SET status = 'failed', attempts = attempts + 1, last_error = ?2, "
               "next_attempt_at = CASE WHEN ?3 IS NULL THEN NULL ELSE datetime('now', '+' || ?3 || ' seconds') END "
               "WHERE id = ?1",
               std::string_view(id), std::string_view(error), retry_after_seconds);
}

std::expected<void, std::string> mark_upload_failed(const std::string& id, const std::string& error,
                                                    const db::Folders& folders) {
    // Passing no delay also clears one left by an earlier failure.
    return mark_upload_failed(id, error, std::nullopt, folders);
}

// An absent field is bound as NULL, and coalesce then keeps the stored value. A given 0 for
// unconfirmed_sends is not NULL and resets the count. It follows that this call can replace a
// media or collection id but cannot clear it. Status, attempts and the next attempt time stay
// untouched.
std::expected<void, std::string> record_upload_progress(const std::string& id, const UploadProgress& progress,
                                                        const db::Folders& folders) {
    return run(folders, "Failed to update upload status: ",
               "UPDATE pending_uploads SET media_id = coalesce(?2, media_id), "
               "collection_id = coalesce(?3, collection_id), "
               "unconfirmed_sends = coalesce(?4, unconfirmed_sends) WHERE id = ?1",
               std::string_view(id), progress.media_id, progress.collection_id, progress.unconfirmed_sends);
}

}  // namespace upload_queue
