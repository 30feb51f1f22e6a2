/*
 * Reads just the id, status and last error of each queued upload into a map, for callers that look
 * entries up by id. One failing row fails the whole call, so a partial map is never returned.
 */
#include "upload_queue/queue_states.h"

#include "db/row_reader.h"
#include "upload_queue/upload_queue.h"

namespace upload_queue {

std::expected<QueueStates, std::string> get_queue_states(const db::Folders& folders) {
    auto connection = get_db(folders);
    if (!connection) return std::unexpected(connection.error());
    auto statement = connection->prepare("SELECT id, status, last_error FROM pending_uploads");
    if (!statement) return std::unexpected("Prepare failed: " + statement.error());
    QueueStates states;
    for (;;) {
        auto has_row = statement->step();
        if (!has_row) return std::unexpected("Row read failed: " + has_row.error());
        if (!*has_row) return states;
        db::RowReader columns(*statement);
        auto id = columns.text(0);
        // The column reads hand back plain values; finish is where a failed read shows, including
        // that of the id above. Nothing may enter the map before this check.
        auto state = columns.finish(QueueState{.status = columns.text(1), .last_error = columns.optional_text(2)});
        if (!state) return std::unexpected("Row read failed: " + state.error());
        states.insert_or_assign(std::move(id), std::move(*state));
    }
}

}  // namespace upload_queue
