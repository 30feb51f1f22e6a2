#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace history {

// One row of `captures`. Field order is the column order and the key order of its JSON form.
struct CaptureRecord {
    std::string id{};
    std::string filepath{};
    std::optional<std::string> thumbnail_path{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::string created_at{};
    std::optional<std::string> uploaded_media_id{};
    std::optional<std::string> annotations_json{};

    friend bool operator==(const CaptureRecord&, const CaptureRecord&) = default;
};

// A capture with its upload state: "pending" or "failed" from its queue entry, else "synced" when it
// has a media id, else "local".
struct CaptureWithSync {
    CaptureRecord record{};
    std::string sync_status{};
    std::optional<std::string> sync_error{};

    friend bool operator==(const CaptureWithSync&, const CaptureWithSync&) = default;
};

}  // namespace history
