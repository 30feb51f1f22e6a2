#include "db/connection.h"
#include "history/persistence_commands.h"
#include "json/writer.h"
#include "upload_queue/upload_queue.h"

namespace bridge {

namespace {

using Result = std::expected<std::string, std::string>;

json::Value entry_to_json(const upload_queue::PendingUpload& entry) {
    return json::Value::Object{
        {"id", entry.id},
        {"filepath", entry.filepath},
        {"filename", entry.filename},
        {"status", entry.status},
        {"attempts", entry.attempts},
        {"last_error", entry.last_error ? json::Value(*entry.last_error) : json::Value(nullptr)},
        {"created_at", entry.created_at},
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
            if (auto queued = upload_queue::queue_upload(*id, *filepath, *filename); !queued)
                return std::unexpected(queued.error());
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
            if (auto marked = upload_queue::mark_upload_failed(*id, *error); !marked)
                return std::unexpected(marked.error());
            return std::string(null_result);
        },
        db::captures_db_lane);
}

}  // namespace bridge
