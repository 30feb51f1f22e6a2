#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "db/connection.h"
#include "db/folders.h"

// The upload queue: rows of `pending_uploads` in "captures.db". It only keeps the list; retrying and
// giving up belong to the upload worker. Every operation opens its own connection.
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

    friend bool operator==(const PendingUpload&, const PendingUpload&) = default;
};

[[nodiscard]] std::expected<db::Connection, std::string> get_db(const db::Folders& folders = db::app_folders());

// Queues a file; an entry with the same id starts over ("pending", no attempts, no error, now).
[[nodiscard]] std::expected<void, std::string> queue_upload(const std::string& id, const std::string& filepath,
                                                            const std::string& filename,
                                                            const db::Folders& folders = db::app_folders());

// Every entry, oldest first, including those the worker no longer tries.
[[nodiscard]] std::expected<std::vector<PendingUpload>, std::string> get_pending_uploads(
    const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<void, std::string> mark_upload_done(const std::string& id,
                                                                const db::Folders& folders = db::app_folders());

[[nodiscard]] std::expected<void, std::string> mark_upload_failed(const std::string& id, const std::string& error,
                                                                  const db::Folders& folders = db::app_folders());

}  // namespace upload_queue
