#pragma once

#include "bridge/command_table.h"
#include "capture/screencapture.h"
#include "platform/window_list.h"

namespace capture {

// capture_fullscreen, capture_region, capture_active_window and open_screen_recording_settings.
// `windows` must outlive the table.
void register_capture_commands(bridge::CommandTable& table, platform::WindowList& windows,
                               screencapture::Environment environment = {});

}  // namespace capture
