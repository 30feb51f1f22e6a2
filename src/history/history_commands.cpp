#include "db/connection.h"
#include "history/capture_json.h"
#include "history/history.h"
#include "history/persistence_commands.h"
#include "json/writer.h"

namespace bridge {

namespace {

using Result = std::expected<std::string, std::string>;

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
            auto png = args.bytes("pngBytes");
            if (!png) return std::unexpected(png.error());
            auto width = args.u32("width");
            if (!width) return std::unexpected(width.error());
            auto height = args.u32("height");
            if (!height) return std::unexpected(height.error());
            auto annotations = args.optional_string("annotationsJson");
            if (!annotations) return std::unexpected(annotations.error());
            auto record = history::create_capture_from_bytes(*png, *width, *height, *annotations);
            if (!record) return std::unexpected(record.error());
            return json::write(history::capture_record_to_json(*record));
        },
        db::captures_db_lane);

    table.add(
        "add_capture_record",
        [](const Args& args) -> Result {
            auto record = args.record<history::CaptureRecord>("record", history::capture_record_from_json);
            if (!record) return std::unexpected(record.error());
            if (auto added = history::add_capture_record(*record); !added) return std::unexpected(added.error());
            return std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "get_capture",
        [](const Args& args) -> Result {
            auto id = args.string("id");
            if (!id) return std::unexpected(id.error());
            auto record = history::get_capture(*id);
            if (!record) return std::unexpected(record.error());
            return *record ? json::write(history::capture_record_to_json(**record)) : std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "get_recent_captures",
        [](const Args& args) -> Result {
            auto limit = args.optional_u32("limit");
            if (!limit) return std::unexpected(limit.error());
            auto records = history::get_recent_captures(*limit);
            if (!records) return std::unexpected(records.error());
            return json::write(record_list(*records));
        },
        db::captures_db_lane);

    table.add(
        "get_captures_with_sync",
        [](const Args& args) -> Result {
            auto limit = args.optional_u32("limit");
            if (!limit) return std::unexpected(limit.error());
            auto listed = history::get_captures_with_sync(*limit);
            if (!listed) return std::unexpected(listed.error());
            json::Value::Array items;
            items.reserve(listed->size());
            for (const auto& item : *listed) items.push_back(history::capture_with_sync_to_json(item));
            return json::write(items);
        },
        db::captures_db_lane);

    table.add(
        "update_capture",
        [](const Args& args) -> Result {
            auto id = args.string("id");
            if (!id) return std::unexpected(id.error());
            auto png = args.optional_bytes("pngBytes");
            if (!png) return std::unexpected(png.error());
            auto annotations = args.optional_string("annotationsJson");
            if (!annotations) return std::unexpected(annotations.error());
            auto media_id = args.optional_string("uploadedMediaId");
            if (!media_id) return std::unexpected(media_id.error());
            auto updated =
                history::update_capture(*id, history::CaptureUpdate{.png_bytes = std::move(*png),
                                                                    .annotations_json = std::move(*annotations),
                                                                    .uploaded_media_id = std::move(*media_id)});
            if (!updated) return std::unexpected(updated.error());
            return json::write(history::capture_record_to_json(*updated));
        },
        db::captures_db_lane);

    table.add(
        "delete_capture_record",
        [](const Args& args) -> Result {
            auto id = args.string("id");
            if (!id) return std::unexpected(id.error());
            if (auto deleted = history::delete_capture_record(*id); !deleted) return std::unexpected(deleted.error());
            return std::string(null_result);
        },
        db::captures_db_lane);
}

void register_persistence_commands(CommandTable& table) {
    register_history_commands(table);
    register_upload_queue_commands(table);
    register_files_commands(table);
}

}  // namespace bridge
