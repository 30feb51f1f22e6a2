/*
 * Exposes the upload queue as named commands that take arguments and return JSON text. Each
 * handler reads its arguments, calls the matching upload_queue function and returns either the
 * null result or, for the listing, an array of entries. No folders are passed, so the handlers
 * work on the application's own database. All are registered with the same captures_db_lane.
 */
#include "upload_queue/upload_queue_commands.h"

#include "base/try.h"
#include "db/connection.h"
#include "json/writer.h"
#include "upload_queue/upload_queue.h"

namespace bridge {

namespace {

using Result = std::expected<std::string, std::string>;

// An absent text becomes an explicit JSON null, so every entry carries the same keys and a reader
// can tell null from an empty string.
json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

// The keys keep the column names in snake case, while command arguments such as "collectionTitle"
// use camel case. A field added to PendingUpload reaches callers only when it is listed here too.
json::Value entry_to_json(const upload_queue::PendingUpload& entry) {
    return json::Value::Object{
        {"id", entry.id},
        {"filepath", entry.filepath},
        {"filename", entry.filename},
        {"status", entry.status},
        {"attempts", entry.attempts},
        {"last_error", optional_text(entry.last_error)},
        {"created_at", entry.created_at},
        {"media_id", optional_text(entry.media_id)},
        {"collection_title", optional_text(entry.collection_title)},
        {"collection_id", optional_text(entry.collection_id)},
        {"unconfirmed_sends", entry.unconfirmed_sends},
        {"next_attempt_at", optional_text(entry.next_attempt_at)},
        {"due", entry.due},
    };
}

}  // namespace

void register_upload_queue_commands(CommandTable& table) {
    table.add(
        "queue_upload",
        [](const Args& args) -> Result {
            auto id = QV_TRY(args.string("id"));
            auto filepath = QV_TRY(args.string("filepath"));
            auto filename = QV_TRY(args.string("filename"));
            // Given by the editor when its own upload stopped after the media step.
            auto collection_title = QV_TRY(args.optional_string("collectionTitle"));
            // An id already in the queue is not an error: its entry is reset to pending. When no
            // title was given, the stored one stays.
            QV_TRY(upload_queue::queue_upload({.id = std::move(id),
                                               .filepath = std::move(filepath),
                                               .filename = std::move(filename),
                                               .collection_title = std::move(collection_title)}));
            return std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "get_pending_uploads",
        [](const Args&) -> Result {
            auto entries = QV_TRY(upload_queue::get_pending_uploads());
            // With nothing queued this stays empty and the command returns an empty array, not
            // null.
            json::Value::Array items;
            items.reserve(entries.size());
            for (const auto& entry : entries) items.push_back(entry_to_json(entry));
            return json::write(items);
        },
        db::captures_db_lane);

    table.add(
        "mark_upload_done",
        [](const Args& args) -> Result {
            auto id = QV_TRY(args.string("id"));
            // Removes the entry for good. Repeating the command for the same id succeeds as well,
            // since deleting no row is no error.
            QV_TRY(upload_queue::mark_upload_done(id));
            return std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "mark_upload_failed",
        [](const Args& args) -> Result {
            auto id = QV_TRY(args.string("id"));
            auto error = QV_TRY(args.string("error"));
            // Optional: when it is left out, any earlier delay is cleared and the entry is due at
            // once.
            auto retry_after = QV_TRY(args.optional_u32("retryAfterSeconds"));
            QV_TRY(upload_queue::mark_upload_failed(id, error, retry_after));
            return std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "record_upload_progress",
        [](const Args& args) -> Result {
            auto id = QV_TRY(args.string("id"));
            auto media_id = QV_TRY(args.optional_string("mediaId"));
            auto collection_id = QV_TRY(args.optional_string("collectionId"));
            // Leaving this out keeps the stored count, while sending 0 resets it. The two optional
            // ids above are likewise kept when omitted, so a caller sends only what has changed.
            auto unconfirmed = QV_TRY(args.optional_u32("unconfirmedSends"));
            QV_TRY(upload_queue::record_upload_progress(id, {.media_id = std::move(media_id),
                                                             .collection_id = std::move(collection_id),
                                                             .unconfirmed_sends = unconfirmed}));
            return std::string(null_result);
        },
        db::captures_db_lane);
}

}  // namespace bridge
