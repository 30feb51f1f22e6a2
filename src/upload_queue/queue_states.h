#pragma once

#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "db/folders.h"

namespace upload_queue {

// Where an entry stands: its status ("pending" or "failed") and the last error, if any.
struct QueueState {
    std::string status{};
    std::optional<std::string> last_error{};
};

using QueueStates = std::map<std::string, QueueState, std::less<>>;

// The state of every entry, by its id (the capture's), whether or not the worker still tries it.
[[nodiscard]] std::expected<QueueStates, std::string> get_queue_states(const db::Folders& folders = db::app_folders());

}  // namespace upload_queue
