#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <string>

#include "shell_arguments.h"

namespace platform::linux_desktop {

// Native dialogs for the pages. Each answers once, later, through `reply` with the JSON text of
// its result: the chosen path(s) or null for the file dialogs, the pressed button's label (or null
// when the box was closed) for the message box.
using DialogReply = std::function<void(std::string json_text)>;

void show_open_dialog(GtkWindow* parent, const ShellArguments& args, DialogReply reply);
void show_save_dialog(GtkWindow* parent, const ShellArguments& args, DialogReply reply);
void show_message_box(GtkWindow* parent, const ShellArguments& args, DialogReply reply);

}  // namespace platform::linux_desktop
