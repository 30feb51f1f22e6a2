#pragma once

#include "bridge/command_table.h"

namespace bridge {

// create_capture_from_bytes, add_capture_record, get_capture, get_recent_captures,
// get_captures_with_sync, update_capture and delete_capture_record, on the captures.db lane.
void register_history_commands(CommandTable& table);

}  // namespace bridge
