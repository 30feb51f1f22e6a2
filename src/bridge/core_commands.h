#pragma once

#include "bridge/capture_state.h"
#include "bridge/command_table.h"

namespace bridge {

// set_pending_capture, get_pending_capture, set_multi_pending, get_multi_pending.
void register_handoff_commands(CommandTable& table, CaptureState& state);

// get_settings, save_settings, get_device_id, get_captures_dir.
void register_settings_commands(CommandTable& table);

// Every command of the core that needs no platform service: the hand-off, the settings, the
// persistence and the thumbnail commands. The clipboard and credential commands are registered by whoever owns
// those services. `state` must outlive the table.
void register_core_commands(CommandTable& table, CaptureState& state);

}  // namespace bridge
