/*
 * Turns capture records into JSON objects and back. Both writers start from the same member list,
 * so the listing form is the plain record with two sync members appended; the reader looks up the
 * plain form's keys by name.
 */
#include "history/capture_json.h"

#include "json/record.h"

namespace history {

namespace {

// An absent value is written as null with its key kept; an empty string stays an empty string.
json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

json::Value::Object record_members(const CaptureRecord& record) {
    return {
        {"id", record.id},
        {"filepath", record.filepath},
        {"thumbnail_path", optional_text(record.thumbnail_path)},
        {"width", record.width},
        {"height", record.height},
        {"created_at", record.created_at},
        {"uploaded_media_id", optional_text(record.uploaded_media_id)},
        {"annotations_json", optional_text(record.annotations_json)},
    };
}

}  // namespace

json::Value capture_record_to_json(const CaptureRecord& record) {
    return record_members(record);
}

json::Value capture_with_sync_to_json(const CaptureWithSync& item) {
    json::Value::Object members = record_members(item.record);
    members.emplace_back("sync_status", item.sync_status);
    members.emplace_back("sync_error", optional_text(item.sync_error));
    return members;
}

std::expected<CaptureRecord, std::string> capture_record_from_json(const json::Value& value) {
    json::RecordReader r(value, "CaptureRecord");
    CaptureRecord record{
        .id = r.string("id"),
        .filepath = r.string("filepath"),
        .thumbnail_path = r.optional_string("thumbnail_path"),
        .width = r.u32("width"),
        .height = r.u32("height"),
        .created_at = r.string("created_at"),
        .uploaded_media_id = r.optional_string("uploaded_media_id"),
        .annotations_json = r.optional_string("annotations_json"),
    };
    // The field reads above yield plain values; whether the caller gets the record or an error is
    // settled here.
    return r.finish(std::move(record));
}

}  // namespace history
