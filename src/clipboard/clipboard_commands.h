#pragma once

#include "bridge/command_table.h"
#include "platform/clipboard.h"

namespace bridge {

// copy_image_to_clipboard. `clipboard` must outlive the table.
void register_clipboard_commands(CommandTable& table, platform::Clipboard& clipboard);

}  // namespace bridge
