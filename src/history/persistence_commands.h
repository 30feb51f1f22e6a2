#pragma once

#include "bridge/command_table.h"

namespace bridge {

// The commands of the capture history, the upload queue and the files: create_capture_from_bytes,
// add_capture_record, get_capture, get_recent_captures, get_captures_with_sync, update_capture,
// delete_capture_record, queue_upload, get_pending_uploads, mark_upload_done, mark_upload_failed,
// read_file_bytes, save_capture_to_file, scan_folder and cancel_folder_scan (which stops the scans
// running now; they fail with "Scan of {folder} cancelled").
void register_persistence_commands(CommandTable& table);

void register_history_commands(CommandTable& table);
void register_upload_queue_commands(CommandTable& table);
void register_files_commands(CommandTable& table);

}  // namespace bridge
