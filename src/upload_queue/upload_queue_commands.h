#pragma once

#include "bridge/command_table.h"

namespace bridge {

// queue_upload, get_pending_uploads, mark_upload_done, mark_upload_failed and record_upload_progress,
// on the captures.db lane.
void register_upload_queue_commands(CommandTable& table);

}  // namespace bridge
