#pragma once

#include <filesystem>
#include <functional>
#include <string>

namespace platform::linux_desktop {

// The file in the application folder that records that the user was told about global shortcuts.
inline constexpr const char* shortcut_notice_file_name = "shortcut-notice-shown";

// What the user reads once where the desktop offers programs no global shortcuts.
inline constexpr const char* shortcut_notice_title = "Global shortcuts";
inline constexpr const char* shortcut_notice_message =
    "This desktop does not let programs have global shortcuts, so Ctrl+Shift+S, Ctrl+Shift+F and "
    "Ctrl+Shift+W are not active. To capture with a key, bind the command "
    "\"quorvix-vidirir capture region\" (and \"capture full\", \"capture window\") to keys in the "
    "desktop's keyboard settings.";

// Calls `tell` the first time it is called for `folder`, and never again once it has recorded that in
// `folder` (a file made with O_EXCL, so two starts at once tell once). When the record cannot be made,
// the user is told all the same.
void tell_once(const std::filesystem::path& folder, const std::function<void()>& tell);

}  // namespace platform::linux_desktop
