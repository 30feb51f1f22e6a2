#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/folders.h"
#include "history/capture_record.h"

// The capture history: rows of `captures` in "captures.db", and the PNG files the history writes into
// the captures folder. Every operation opens its own connection and closes it before returning.
// The folders default to the program's own; tests pass a temporary one.
namespace history {

inline constexpr std::uint32_t default_limit = 20;

// What `update_capture` changes; a member left empty keeps its stored value.
struct CaptureUpdate {
    std::optional<std::vector<std::uint8_t>> png_bytes{};
    std::optional<std::string> annotations_json{};
    std::optional<std::string> uploaded_media_id{};
};

[[nodiscard]] std::expected<db::Connection, std::string> get_db(const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<CaptureRecord, std::string> create_capture_from_bytes(
    std::span<const std::uint8_t> png_bytes, std::uint32_t width, std::uint32_t height,
    const std::optional<std::string>& annotations_json, const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<void, std::string> add_capture_record(const CaptureRecord& record,
                                                                  const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<std::optional<CaptureRecord>, std::string> get_capture(
    const std::string& id, const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<std::vector<CaptureRecord>, std::string> get_recent_captures(
    std::optional<std::uint32_t> limit, const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<std::vector<CaptureWithSync>, std::string> get_captures_with_sync(
    std::optional<std::uint32_t> limit, const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<CaptureRecord, std::string> update_capture(const std::string& id,
                                                                       const CaptureUpdate& update,
                                                                       const db::Folders& folders = db::app_folders());

// Removes the row and the capture's queue entry. The file goes too, but only when the history wrote
// it itself ("quorvix-{id}.png" in the captures folder), and with it its thumbnails in the desktop's
// cache: records added by a caller point at the user's own files, which stay where they are.
[[nodiscard]] std::expected<void, std::string> delete_capture_record(const std::string& id,
                                                                     const db::Folders& folders = db::app_folders());

}  // namespace history
