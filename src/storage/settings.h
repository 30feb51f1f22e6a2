#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "json/value.h"

namespace storage {

// The three shortcut texts shown in the settings window. They are stored as given, unchecked.
struct HotkeySettings {
    std::string region;
    std::string fullscreen;
    std::string active_window;

    bool operator==(const HotkeySettings&) const = default;
};

// The user's preferences, the content of "settings.json". Members in the file's key order.
struct AppSettings {
    std::optional<std::string> save_folder;
    bool auto_copy_clipboard = true;
    bool start_on_login = false;
    bool show_toolbar_on_start = true;
    HotkeySettings hotkeys;
    std::string quorvix_url;

    bool operator==(const AppSettings&) const = default;
};

// What a first start writes.
[[nodiscard]] AppSettings default_settings();

// The record as a JSON object in the file's key order (`save_folder` null when absent).
[[nodiscard]] json::Value settings_to_json(const AppSettings&);
// The record from a JSON object: unknown keys are ignored, a missing `save_folder` is null, any
// other missing key or a value of the wrong type is an error. Shared by the settings file and the
// `settings` argument of the command bridge.
[[nodiscard]] std::expected<AppSettings, std::string> settings_from_json(const json::Value&);

// The settings file's text: pretty-printed, two spaces, no final newline.
[[nodiscard]] std::string format_settings_file(const AppSettings&);
// The settings file's text back to the record; a key given twice makes it unreadable.
[[nodiscard]] std::expected<AppSettings, std::string> parse_settings_file(std::string_view text);

// Reads "settings.json" from the config directory, writing the defaults on first start and
// moving a record that still names the retired service to the current one.
[[nodiscard]] std::expected<AppSettings, std::string> get_settings();
// Replaces "settings.json" with the record.
[[nodiscard]] std::expected<void, std::string> save_settings(const AppSettings&);

}  // namespace storage
