#pragma once

// Turns a page's shell call (an operation's name and its JSON argument object) into the typed call
// of ShellOperations, and writes the reply with the JSON writer. The keys, their defaults and the
// error texts are the pages' contract (ui/shared/shell.ts).

#include <string>
#include <string_view>

#include "platform/shell_operations.h"

namespace platform {

struct ShellRequest {
    std::string_view operation;
    std::string_view body;  // the argument object's JSON text; empty stands for {}
    std::string caller;     // the label of the window whose page called
    ShellReply reply;
};

// Answers every request exactly once, through `request.reply`: an unknown operation, a body that is
// no JSON object and a key of the wrong type are refused before anything is done. A window
// operation without a `label` acts on the caller's own window. Main thread only.
void run_shell_operation(ShellOperations& operations, ShellRequest request);

}  // namespace platform
