#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/shell_operations.h"

namespace platform::linux_desktop {

// Native dialogs for the pages, modal over `parent` when there is one. Each answers once, later:
// the chosen path(s) for the file dialogs (a single choice as a list of one, which is empty when
// the chooser names no file), the pressed button's label for the message box; none when the user
// closed the dialog.
void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>> paths)> chosen);
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options,
                      std::function<void(std::optional<std::string> path)> chosen);
void show_message_box(GtkWindow* parent, const MessageBoxOptions& options,
                      std::function<void(std::optional<std::string> button)> pressed);

}  // namespace platform::linux_desktop
