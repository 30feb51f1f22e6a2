/*
 * Binds the history's operations to command names whose arguments arrive encoded and whose results
 * leave as JSON text. Each handler decodes its arguments first, then calls the history with its
 * default folders, and last turns the result into a reply. QV_TRY ends a handler at the first
 * failure, so a bad argument is reported before the database is opened. The handlers share the
 * captures.db lane, and those without a result answer with null_result.
 */
#include "history/history_commands.h"

#include "base/try.h"
#include "db/connection.h"
#include "history/capture_json.h"
#include "history/history.h"
#include "json/writer.h"
#include "thumbnails/thumbnail_commands.h"

namespace bridge {

namespace {

using Result = std::expected<std::string, std::string>;

// Keeps the order of the records; no records give an empty array, not null.
json::Value record_list(const std::vector<history::CaptureRecord>& records) {
    json::Value::Array items;
    items.reserve(records.size());
    for (const auto& record : records) items.push_back(history::capture_record_to_json(record));
    return items;
}

}  // namespace

void register_history_commands(CommandTable& table) {
    table.add(
        "create_capture_from_bytes",
        [](const Args& args) -> Result {
            // The decoding order decides which error a call with several bad arguments gets:
            // pngBytes is reported before width.
            auto png = QV_TRY(args.bytes("pngBytes"));
            auto width = QV_TRY(args.u32("width"));
            auto height = QV_TRY(args.u32("height"));
            auto annotations = QV_TRY(args.optional_string("annotationsJson"));
            // On failure the handler ends here, so no thumbnail is made for a capture without a
            // row. The bytes may be moved only after this call has read them.
            auto record = QV_TRY(history::create_capture_from_bytes(png, width, height, annotations));
            // The dashboard and the home panel show the new capture's thumbnail: made now from the bytes
            // in hand, off this lane, rather than from the file at the first view.
            thumbnails::make_thumbnails_soon(record.filepath, std::move(png));
            return json::write(history::capture_record_to_json(record));
        },
        db::captures_db_lane);

    table.add(
        "add_capture_record",
        [](const Args& args) -> Result {
            // Keys the record does not know are ignored; a missing required key ends the handler
            // before anything is stored.
            auto record = QV_TRY(args.record<history::CaptureRecord>("record", history::capture_record_from_json));
            QV_TRY(history::add_capture_record(record));
            return std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "get_capture",
        [](const Args& args) -> Result {
            auto id = QV_TRY(args.string("id"));
            auto record = QV_TRY(history::get_capture(id));
            // An unknown id is no error: it gives a successful reply holding null.
            return record ? json::write(history::capture_record_to_json(*record)) : std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "get_recent_captures",
        [](const Args& args) -> Result {
            auto limit = QV_TRY(args.optional_u32("limit"));
            // A limit that is absent or null stays empty, and the history then uses default_limit;
            // 0 is a real limit and lists nothing.
            auto records = QV_TRY(history::get_recent_captures(limit));
            return json::write(record_list(records));
        },
        db::captures_db_lane);

    table.add(
        "get_captures_with_sync",
        [](const Args& args) -> Result {
            auto limit = QV_TRY(args.optional_u32("limit"));
            auto listed = QV_TRY(history::get_captures_with_sync(limit));
            json::Value::Array items;
            items.reserve(listed.size());
            for (const auto& item : listed) items.push_back(history::capture_with_sync_to_json(item));
            return json::write(items);
        },
        db::captures_db_lane);

    table.add(
        "update_capture",
        [](const Args& args) -> Result {
            auto id = QV_TRY(args.string("id"));
            auto png = QV_TRY(args.optional_bytes("pngBytes"));
            auto annotations = QV_TRY(args.optional_string("annotationsJson"));
            auto media_id = QV_TRY(args.optional_string("uploadedMediaId"));
            // An argument left out or null becomes an empty member, which keeps the stored value,
            // so this command cannot set a field back to null.
            auto updated = QV_TRY(history::update_capture(id, {.png_bytes = std::move(png),
                                                               .annotations_json = std::move(annotations),
                                                               .uploaded_media_id = std::move(media_id)}));
            return json::write(history::capture_record_to_json(updated));
        },
        db::captures_db_lane);

    table.add(
        "delete_capture_record",
        [](const Args& args) -> Result {
            auto id = QV_TRY(args.string("id"));
            // An id without a row also succeeds, so a repeated delete is harmless.
            QV_TRY(history::delete_capture_record(id));
            return std::string(null_result);
        },
        db::captures_db_lane);
}

}  // namespace bridge
