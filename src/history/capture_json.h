#pragma once

#include <expected>
#include <string>

#include "history/capture_record.h"
#include "json/value.h"

namespace history {

// The bridge's forms: the columns as keys in table order, then `sync_status` and `sync_error`.
[[nodiscard]] json::Value capture_record_to_json(const CaptureRecord& record);
[[nodiscard]] json::Value capture_with_sync_to_json(const CaptureWithSync& item);

// `id`, `filepath`, `width`, `height` and `created_at` are required; a missing or null
// `thumbnail_path`, `uploaded_media_id` or `annotations_json` is null.
[[nodiscard]] std::expected<CaptureRecord, std::string> capture_record_from_json(const json::Value& value);

}  // namespace history
