#pragma once

#include <cstddef>
#include <expected>
#include <string>

#include "db/connection.h"
#include "db/folders.h"

namespace history {

// Gives every capture file of the captures folder ("quorvix-{id}.png", the id a lowercase UUID) a row
// again, after the database had to be started afresh: the id from the name, the size from the PNG
// header, `created_at` from the file's time of last change. Annotations and cloud links lived only in
// the lost database and stay empty. Files whose header cannot be read, and ids that already have a
// row, are passed over. Answers how many capture files were found.
[[nodiscard]] std::expected<std::size_t, std::string> rebuild_from_capture_files(db::Connection& connection,
                                                                                 const db::Folders& folders);

}  // namespace history
