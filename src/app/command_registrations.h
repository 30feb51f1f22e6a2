#pragma once

#include "bridge/capture_state.h"
#include "bridge/command_table.h"
#include "capture/capture_source.h"
#include "platform/clipboard.h"
#include "platform/secret_store.h"
#include "platform/window_list.h"

namespace app {

// What the commands reach outside the table; each must outlive it.
struct CommandServices {
    bridge::CaptureState& capture_state;
    platform::WindowList& windows;
    capture::CaptureSource capture_source;
    platform::Clipboard& clipboard;
    platform::SecretStore& secret_store;
};

// Every command the pages call, each module registering its own from its own folder.
void register_commands(bridge::CommandTable& table, const CommandServices& services);

}  // namespace app
