/*
 * Fills one command table by calling the registration function of each module, handing over only
 * the services that module needs.
 */
#include "app/command_registrations.h"

#include "auth/auth_commands.h"
#include "bridge/core_commands.h"
#include "capture/capture_commands.h"
#include "clipboard/clipboard_commands.h"
#include "files/files_commands.h"
#include "history/history_commands.h"
#include "thumbnails/thumbnail_commands.h"
#include "upload_queue/upload_queue_commands.h"

namespace app {

void register_commands(bridge::CommandTable& table, const CommandServices& services) {
    // A module left out of this list has no commands in the table, and dispatch then answers their
    // names with "Command ... not found".
    bridge::register_handoff_commands(table, services.capture_state);
    bridge::register_settings_commands(table);
    bridge::register_history_commands(table);
    bridge::register_upload_queue_commands(table);
    bridge::register_files_commands(table);
    bridge::register_thumbnail_commands(table);
    capture::register_capture_commands(table, services.windows, services.capture_source);
    bridge::register_clipboard_commands(table, services.clipboard);
    bridge::register_auth_commands(table, services.secret_store);
}

}  // namespace app
