#pragma once

#include "bridge/capture_state.h"
#include "bridge/command_table.h"

namespace bridge {

// set_pending_capture, get_pending_capture, set_multi_pending, get_multi_pending and
// pending_capture_waiting. `state` must outlive the table.
void register_handoff_commands(CommandTable& table, CaptureState& state);

// get_settings, save_settings, get_device_id, get_captures_dir, get_toolbar_state and save_toolbar_state.
void register_settings_commands(CommandTable& table);

}  // namespace bridge
