#pragma once

#include "bridge/command_table.h"
#include "capture/capture_source.h"
#include "platform/window_list.h"

namespace capture {

// capture_fullscreen, capture_region, capture_active_window and open_screen_recording_settings.
// They run on the main lane: the grab uses the toolkit's X connection, which belongs to the main thread,
// as does the window list. `windows` and the source's grabber must outlive the table.
void register_capture_commands(bridge::CommandTable& table, platform::WindowList& windows, CaptureSource source = {});

}  // namespace capture
