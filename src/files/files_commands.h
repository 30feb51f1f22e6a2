#pragma once

#include "bridge/command_table.h"

namespace bridge {

// read_file_bytes, save_capture_to_file, scan_folder and cancel_folder_scan (which stops the scans
// running now; they fail with "Scan of {folder} cancelled").
void register_files_commands(CommandTable& table);

}  // namespace bridge
