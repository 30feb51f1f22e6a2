#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/folders.h"

// The upload queue: rows of `pending_uploads` in "captures.db". It only keeps the list and what each
// entry has already achieved on the service; retrying and its rhythm belong to the upload worker.
// Every operation opens its own connection.
namespace upload_queue {

// One entry. Field order is the column order and the key order of its JSON form.
struct PendingUpload {
    std::string id{};
    std::string filepath{};
    std::string filename{};
    std::string status{};
    std::uint32_t attempts = 0;
    std::optional<std::string> last_error{};
    std::string created_at{};
    // The media the service made of this file, once it answered the upload: the file is never sent
    // again for this entry.
    std::optional<std::string> media_id{};
    // Set when the entry also wants a collection of this title holding the media and the capture's
    // annotations (an upload from the editor whose cloud steps did not all succeed).
    std::optional<std::string> collection_title{};
    std::optional<std::string> collection_id{};
    // Sends of the file that ended without an answer (a time-out, a crash): the service may hold the
    // file already, so the worker asks before sending it again.
    std::uint32_t unconfirmed_sends = 0;
    // When the worker may try again (SQLite's datetime text, UTC); none: at once.
    std::optional<std::string> next_attempt_at{};
    // Whether the next attempt is due now, by the database's clock.
    bool due = true;

    friend bool operator==(const PendingUpload&, const PendingUpload&) = default;
};

// What a new entry asks for.
struct UploadRequest {
    std::string id;
    std::string filepath;
    std::string filename;
    std::optional<std::string> collection_title{};
};

// What a pass achieved for an entry; only the fields given are changed.
struct UploadProgress {
    std::optional<std::string> media_id{};
    std::optional<std::string> collection_id{};
    std::optional<std::uint32_t> unconfirmed_sends{};
};

[[nodiscard]] std::expected<db::Connection, std::string> get_db(const db::Folders& folders = db::app_folders());

// Queues a file; an entry with the same id starts over ("pending", no attempts, no error, due now,
// queued now) but keeps what the service already holds of the same file (its media and collection).
[[nodiscard]] std::expected<void, std::string> queue_upload(const UploadRequest& request,
                                                            const db::Folders& folders = db::app_folders());
[[nodiscard]] std::expected<void, std::string> queue_upload(const std::string& id, const std::string& filepath,
                                                            const std::string& filename,
                                                            const db::Folders& folders = db::app_folders());

// Every entry, oldest first, including those the worker no longer tries.
[[nodiscard]] std::expected<std::vector<PendingUpload>, std::string> get_pending_uploads(
    const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<void, std::string> mark_upload_done(const std::string& id,
                                                                const db::Folders& folders = db::app_folders());

// Counts a failed attempt; with `retry_after_seconds` the entry is not due again before then.
[[nodiscard]] std::expected<void, std::string> mark_upload_failed(const std::string& id, const std::string& error,
                                                                  std::optional<std::uint32_t> retry_after_seconds,
                                                                  const db::Folders& folders = db::app_folders());
[[nodiscard]] std::expected<void, std::string> mark_upload_failed(const std::string& id, const std::string& error,
                                                                  const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<void, std::string> record_upload_progress(const std::string& id,
                                                                      const UploadProgress& progress,
                                                                      const db::Folders& folders = db::app_folders());

}  // namespace upload_queue
