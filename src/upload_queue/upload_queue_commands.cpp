#include "upload_queue/upload_queue_commands.h"

#include "db/connection.h"
#include "json/writer.h"
#include "upload_queue/upload_queue.h"

namespace bridge {

namespace {

using Result = std::expected<std::string, std::string>;

json::Value optional_text(const std::optional<std::string>& text) {
    return text ? json::Value(*text) : json::Value(nullptr);
}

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
            auto id = args.string("id");
            if (!id) return std::unexpected(id.error());
            auto filepath = args.string("filepath");
            if (!filepath) return std::unexpected(filepath.error());
            auto filename = args.string("filename");
            if (!filename) return std::unexpected(filename.error());
            // Given by the editor when its own upload stopped after the media step.
            auto collection_title = args.optional_string("collectionTitle");
            if (!collection_title) return std::unexpected(collection_title.error());
            const upload_queue::UploadRequest request{
                .id = *id, .filepath = *filepath, .filename = *filename, .collection_title = *collection_title};
            if (auto queued = upload_queue::queue_upload(request); !queued) return std::unexpected(queued.error());
            return std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "get_pending_uploads",
        [](const Args&) -> Result {
            auto entries = upload_queue::get_pending_uploads();
            if (!entries) return std::unexpected(entries.error());
            json::Value::Array items;
            items.reserve(entries->size());
            for (const auto& entry : *entries) items.push_back(entry_to_json(entry));
            return json::write(items);
        },
        db::captures_db_lane);

    table.add(
        "mark_upload_done",
        [](const Args& args) -> Result {
            auto id = args.string("id");
            if (!id) return std::unexpected(id.error());
            if (auto done = upload_queue::mark_upload_done(*id); !done) return std::unexpected(done.error());
            return std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "mark_upload_failed",
        [](const Args& args) -> Result {
            auto id = args.string("id");
            if (!id) return std::unexpected(id.error());
            auto error = args.string("error");
            if (!error) return std::unexpected(error.error());
            auto retry_after = args.optional_u32("retryAfterSeconds");
            if (!retry_after) return std::unexpected(retry_after.error());
            if (auto marked = upload_queue::mark_upload_failed(*id, *error, *retry_after); !marked)
                return std::unexpected(marked.error());
            return std::string(null_result);
        },
        db::captures_db_lane);

    table.add(
        "record_upload_progress",
        [](const Args& args) -> Result {
            auto id = args.string("id");
            if (!id) return std::unexpected(id.error());
            auto media_id = args.optional_string("mediaId");
            if (!media_id) return std::unexpected(media_id.error());
            auto collection_id = args.optional_string("collectionId");
            if (!collection_id) return std::unexpected(collection_id.error());
            auto unconfirmed = args.optional_u32("unconfirmedSends");
            if (!unconfirmed) return std::unexpected(unconfirmed.error());
            const upload_queue::UploadProgress progress{
                .media_id = *media_id, .collection_id = *collection_id, .unconfirmed_sends = *unconfirmed};
            if (auto recorded = upload_queue::record_upload_progress(*id, progress); !recorded)
                return std::unexpected(recorded.error());
            return std::string(null_result);
        },
        db::captures_db_lane);
}

}  // namespace bridge
