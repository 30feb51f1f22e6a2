/*
 * Keeps the capture history: one row per capture in `captures`, plus the PNG files this code
 * writes itself. The public functions reach the table through get_db, which also brings it up to
 * date, and their reads funnel through read_records and read_record. File and row change in a set
 * order: creating writes the file before the row, updating swaps new pixels in after the row, and
 * deleting removes the file after the row. history_owns_file decides which files may be
 * overwritten or removed, so pictures that a record merely points at are left alone.
 */
#include "history/history.h"

#include <system_error>
#include <utility>

#include "db/damaged_database.h"
#include "db/row_reader.h"
#include "files/file_io.h"
#include "history/capture_id.h"
#include "history/rebuild.h"
#include "history/staged_file.h"
#include "thumbnails/thumbnail_cache.h"
#include "upload_queue/queue_states.h"
#include "upload_queue/upload_queue.h"

namespace history {

namespace {

// annotations_json is absent here because get_db adds it to new and old tables alike, which puts
// it last in both.
constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS captures ("
    "id TEXT PRIMARY KEY, "
    "filepath TEXT NOT NULL, "
    "thumbnail_path TEXT, "
    "width INTEGER NOT NULL, "
    "height INTEGER NOT NULL, "
    "created_at TEXT NOT NULL DEFAULT (datetime('now')), "
    "uploaded_media_id TEXT)";

// The order is a contract: read_record picks columns by index and add_capture_record numbers its
// parameters by it, so a column moved here must move in both.
constexpr const char* column_list =
    "id, filepath, thumbnail_path, width, height, created_at, uploaded_media_id, annotations_json";

std::unexpected<std::string> fail(std::string_view prefix, std::string_view detail) {
    return std::unexpected(std::string(prefix) + std::string(detail));
}

std::expected<CaptureRecord, std::string> read_record(const db::Statement& row) {
    db::RowReader columns(row);
    CaptureRecord record{
        .id = columns.text(0),
        .filepath = columns.text(1),
        .thumbnail_path = columns.optional_text(2),
        .width = columns.u32(3),
        .height = columns.u32(4),
        .created_at = columns.text(5),
        .uploaded_media_id = columns.optional_text(6),
        .annotations_json = columns.optional_text(7),
    };
    return columns.finish(std::move(record));
}

// Runs a read of `captures` whose parameters `bind` sets, collecting every row.
template <typename Bind>
std::expected<std::vector<CaptureRecord>, std::string> read_records(db::Connection& connection, const std::string& sql,
                                                                    Bind bind) {
    auto statement = connection.prepare(sql);
    if (!statement) return fail("Query prepare failed: ", statement.error());
    if (auto bound = bind(*statement); !bound) return fail("Query failed: ", bound.error());
    std::vector<CaptureRecord> records;
    for (;;) {
        auto has_row = statement->step();
        if (!has_row) return fail("Row read failed: ", has_row.error());
        // Running out of rows is the normal end, so a query that matches nothing gives an empty
        // vector, not an error.
        if (!*has_row) return records;
        auto record = read_record(*statement);
        if (!record) return fail("Row read failed: ", record.error());
        records.push_back(std::move(*record));
    }
}

// canonical needs an existing path, so a folder that is missing or cannot be resolved equals
// nothing, not even itself.
bool same_folder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code ec_a;
    std::error_code ec_b;
    const auto canonical_a = std::filesystem::canonical(a, ec_a);
    const auto canonical_b = std::filesystem::canonical(b, ec_b);
    return !ec_a && !ec_b && canonical_a == canonical_b;
}

// True only for the file that `create_capture_from_bytes` wrote for this record. The folder is
// compared after resolving links, so a path that leads out of the captures folder never matches.
bool history_owns_file(const CaptureRecord& record, const db::Folders& folders) {
    const std::filesystem::path file(record.filepath);
    // For id abc only quorvix-abc.png passes; a picture with another name is ruled out before any
    // folder is looked up.
    if (file.filename() != "quorvix-" + record.id + ".png") return false;
    auto captures = folders.captures_dir();
    // A bare file name has an empty parent, which canonical rejects, so "." takes its place. If
    // the captures folder is unavailable, the answer is no and the file stays untouched.
    return captures && same_folder(file.parent_path().empty() ? "." : file.parent_path(), *captures);
}

}  // namespace

// Only open_store can make this fail: the result of adding the column is dropped, and a failed
// rebuild just leaves the damage mark set. The column comes before the rebuild, so recovered rows
// meet the complete table.
std::expected<db::Connection, std::string> get_db(const db::Folders& folders) {
    auto connection = db::open_store(folders, create_table_sql, "Failed to create table: ");
    if (!connection) return connection;
    // Databases from before annotations were stored lack the column; once it exists this fails
    // harmlessly with "duplicate column name".
    (void)connection->execute("ALTER TABLE captures ADD COLUMN annotations_json TEXT");
    // A database started afresh after damage gets the captures whose files are still there; until that
    // has worked, every opening tries again.
    if (db::started_after_damage(*connection) && rebuild_from_capture_files(*connection, folders))
        (void)db::clear_started_after_damage(*connection);
    return connection;
}

// Folder, id and connection are all obtained before the picture is written, so a failure in one of
// them leaves no picture behind.
std::expected<CaptureRecord, std::string> create_capture_from_bytes(std::span<const std::uint8_t> png_bytes,
                                                                    std::uint32_t width, std::uint32_t height,
                                                                    const std::optional<std::string>& annotations_json,
                                                                    const db::Folders& folders) {
    auto captures_dir = folders.captures_dir();
    if (!captures_dir) return std::unexpected(captures_dir.error());
    auto id = new_capture_id();
    if (!id) return std::unexpected(id.error());
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    const auto file = *captures_dir / ("quorvix-" + *id + ".png");
    if (auto written = files::write_whole_file(file, png_bytes); !written)
        return fail("Failed to write capture: ", written.error());
    // created_at is not listed, so the table's default stamps the row with the current UTC time,
    // to the second.
    auto insert = [&]() -> std::expected<void, std::string> {
        auto statement = connection->prepare(
            "INSERT INTO captures (id, filepath, thumbnail_path, width, height, uploaded_media_id, annotations_json) "
            "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
        if (!statement) return std::unexpected(statement.error());
        // The braces run all the binds, left to right, before the loop inspects a result; the
        // first failure is the one returned.
        for (auto bound : {statement->bind_text(1, *id), statement->bind_text(2, file.string()),
                           statement->bind_optional_text(3, std::nullopt), statement->bind_int(4, width),
                           statement->bind_int(5, height), statement->bind_optional_text(6, std::nullopt),
                           statement->bind_optional_text(7, annotations_json)}) {
            if (!bound) return bound;
        }
        return statement->run();
    };
    if (auto inserted = insert(); !inserted) {
        // No row will ever point at the file: it goes, so the folder holds only the history's pictures.
        std::error_code ignored;
        std::filesystem::remove(file, ignored);
        return fail("Failed to insert capture: ", inserted.error());
    }

    // Reading the row back picks up the created_at that the database filled in.
    auto stored = get_capture(*id, folders);
    if (!stored) return std::unexpected(stored.error());
    if (*stored) return std::move(**stored);
    // Reached when the insert worked but the row is already gone, for example after a delete
    // through another connection; created_at is then empty.
    return CaptureRecord{
        .id = *id, .filepath = file.string(), .width = width, .height = height, .annotations_json = annotations_json};
}

// Stores a ready-made record as it stands: unlike a new capture it brings its own created_at, and
// its file is neither written nor checked. An id already in the table breaks the primary key, so
// the insert fails and the older row stays.
std::expected<void, std::string> add_capture_record(const CaptureRecord& record, const db::Folders& folders) {
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    auto insert = [&]() -> std::expected<void, std::string> {
        auto statement = connection->prepare(std::string("INSERT INTO captures (") + column_list +
                                             ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
        if (!statement) return std::unexpected(statement.error());
        for (auto bound :
             {statement->bind_text(1, record.id), statement->bind_text(2, record.filepath),
              statement->bind_optional_text(3, record.thumbnail_path), statement->bind_int(4, record.width),
              statement->bind_int(5, record.height), statement->bind_text(6, record.created_at),
              statement->bind_optional_text(7, record.uploaded_media_id),
              statement->bind_optional_text(8, record.annotations_json)}) {
            if (!bound) return bound;
        }
        return statement->run();
    };
    if (auto inserted = insert(); !inserted) return fail("Failed to insert record: ", inserted.error());
    return {};
}

// An unknown id is a success holding an empty optional, distinct from an error, so callers test
// twice. The primary key means at most one row comes back.
std::expected<std::optional<CaptureRecord>, std::string> get_capture(const std::string& id,
                                                                     const db::Folders& folders) {
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    auto records = read_records(*connection, std::string("SELECT ") + column_list + " FROM captures WHERE id = ?1",
                                [&](db::Statement& s) { return s.bind_text(1, id); });
    if (!records) return std::unexpected(records.error());
    if (records->empty()) return std::optional<CaptureRecord>{};
    return std::optional<CaptureRecord>(std::move(records->front()));
}

// Sorts by created_at as text, which matches time order for the database's own stamps; a record
// added with another format sorts by its characters. Rows stamped in the same second have no fixed
// order. A limit of 0 gives an empty list; default_limit applies only when none is passed.
std::expected<std::vector<CaptureRecord>, std::string> get_recent_captures(std::optional<std::uint32_t> limit,
                                                                           const db::Folders& folders) {
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    return read_records(*connection,
                        std::string("SELECT ") + column_list + " FROM captures ORDER BY created_at DESC LIMIT ?1",
                        [&](db::Statement& s) { return s.bind_int(1, limit.value_or(default_limit)); });
}

std::expected<std::vector<CaptureWithSync>, std::string> get_captures_with_sync(std::optional<std::uint32_t> limit,
                                                                                const db::Folders& folders) {
    auto captures = get_recent_captures(limit, folders);
    if (!captures) return std::unexpected(captures.error());
    auto queue = upload_queue::get_queue_states(folders);
    if (!queue) return std::unexpected(queue.error());

    std::vector<CaptureWithSync> listed;
    listed.reserve(captures->size());
    for (auto& record : *captures) {
        CaptureWithSync item{.record = std::move(record)};
        // A queue entry wins over a media id, so an uploaded capture that is queued again shows
        // the queue's status. The lookup uses item.record because the loop's record has been moved
        // from.
        if (auto entry = queue->find(item.record.id); entry != queue->end()) {
            item.sync_status = entry->second.status;
            item.sync_error = entry->second.last_error;
        } else {
            item.sync_status = item.record.uploaded_media_id ? "synced" : "local";
        }
        listed.push_back(std::move(item));
    }
    return listed;
}

// The steps run as read, stage, change the row, swap, read again. Fields left empty in the update
// change nothing, so an update with none set returns the stored record.
std::expected<CaptureRecord, std::string> update_capture(const std::string& id, const CaptureUpdate& update,
                                                         const db::Folders& folders) {
    auto existing = get_capture(id, folders);
    if (!existing) return std::unexpected(existing.error());
    if (!*existing) return std::unexpected("Capture " + id + " not found");
    // New pixels go to a file beside the capture's and take its place only once the row has taken
    // the new annotations: a failure on the way leaves the old pixels under the old annotations.
    std::optional<StagedFile> staged;
    if (update.png_bytes) {
        // An imported record points at the user's own picture where it lies; new pixels never replace it.
        if (!history_owns_file(**existing, folders))
            return fail("Failed to write capture: ", (*existing)->filepath + " is not a file this history created");
        auto written = StagedFile::write_beside((*existing)->filepath, *update.png_bytes);
        if (!written) return fail("Failed to write capture: ", written.error());
        staged.emplace(std::move(*written));
    }

    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    // COALESCE takes its first value that is not NULL: with annotations given and no media id, ?2
    // replaces the column and ?3 falls back to it. A stored value can thus be replaced but not
    // cleared to NULL; an empty string counts as a value.
    auto change = [&]() -> std::expected<void, std::string> {
        // A parameter left NULL keeps the stored value, so one statement serves every combination.
        auto statement = connection->prepare(
            "UPDATE captures SET annotations_json = COALESCE(?2, annotations_json), "
            "uploaded_media_id = COALESCE(?3, uploaded_media_id) WHERE id = ?1");
        if (!statement) return std::unexpected(statement.error());
        for (auto bound : {statement->bind_text(1, id), statement->bind_optional_text(2, update.annotations_json),
                           statement->bind_optional_text(3, update.uploaded_media_id)}) {
            if (!bound) return bound;
        }
        return statement->run();
    };
    if (auto changed = change(); !changed) return fail("Failed to update capture: ", changed.error());
    if (staged) {
        if (auto swapped = staged->replace((*existing)->filepath); !swapped)
            return fail("Failed to write capture: ", swapped.error());
    }

    // An UPDATE that matches no row still succeeds, so this read is what reveals a capture deleted
    // in the meantime.
    auto updated = get_capture(id, folders);
    if (!updated) return std::unexpected(updated.error());
    if (!*updated) return std::unexpected("Capture " + id + " not found after update");
    return std::move(**updated);
}

// Deleting an unknown id succeeds, because a DELETE that matches nothing is no error. A picture
// this history did not write loses just its row.
std::expected<void, std::string> delete_capture_record(const std::string& id, const db::Folders& folders) {
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());

    // A queue that cannot be reached keeps its entry; the capture goes all the same.
    (void)upload_queue::mark_upload_done(id, folders);

    // Read before the DELETE, since the path is gone from the table afterwards. A failed read does
    // not stop the delete; the file then stays, as its ownership cannot be checked.
    auto record = get_capture(id, folders);
    auto statement = connection->prepare("DELETE FROM captures WHERE id = ?1");
    if (!statement) return fail("Delete failed: ", statement.error());
    if (auto bound = statement->bind_text(1, id); !bound) return fail("Delete failed: ", bound.error());
    if (auto deleted = statement->run(); !deleted) return fail("Delete failed: ", deleted.error());

    // The file goes only after its row: a delete that fails leaves a capture that still opens.
    if (record && *record && history_owns_file(**record, folders)) {
        std::error_code ignored;
        std::filesystem::remove((*record)->filepath, ignored);
        // Its thumbnails in the desktop's cache would otherwise stay there for good.
        thumbnails::remove_thumbnails((*record)->filepath, thumbnails::default_cache());
    }
    return {};
}

}  // namespace history
