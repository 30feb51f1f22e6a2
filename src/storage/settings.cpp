#include "storage/settings.h"

#include "app_config.h"
#include "json/parser.h"
#include "json/record.h"
#include "json/writer.h"
#include "storage/file_io.h"
#include "storage/locations.h"

namespace storage {

namespace {

constexpr std::string_view settings_file_name = "settings.json";

// The file holds a few hundred bytes; anything far larger is not ours, and reading it whole (a link
// to /dev/zero, say) would exhaust the memory before the program has even shown its toolbar.
constexpr std::size_t largest_settings_file = std::size_t{1} << 20;

std::expected<HotkeySettings, std::string> hotkeys_from_json(const json::Value& value) {
    json::RecordReader r(value, "HotkeySettings");
    HotkeySettings hotkeys;
    hotkeys.region = r.string("region");
    hotkeys.fullscreen = r.string("fullscreen");
    hotkeys.active_window = r.string("active_window");
    return r.finish(std::move(hotkeys));
}

}  // namespace

AppSettings default_settings() {
    AppSettings settings;
    settings.save_folder = std::nullopt;
    settings.auto_copy_clipboard = true;
    settings.start_on_login = false;
    settings.show_toolbar_on_start = true;
    settings.hotkeys = {"Ctrl+Shift+S", "Ctrl+Shift+F", "Ctrl+Shift+W"};
    settings.quorvix_url = app_config::default_service_base_url;
    return settings;
}

json::Value settings_to_json(const AppSettings& settings) {
    const HotkeySettings& hotkeys = settings.hotkeys;
    return json::Value::Object{
        {"save_folder", settings.save_folder ? json::Value(*settings.save_folder) : json::Value()},
        {"auto_copy_clipboard", settings.auto_copy_clipboard},
        {"start_on_login", settings.start_on_login},
        {"show_toolbar_on_start", settings.show_toolbar_on_start},
        {"hotkeys",
         json::Value::Object{
             {"region", hotkeys.region},
             {"fullscreen", hotkeys.fullscreen},
             {"active_window", hotkeys.active_window},
         }},
        {"quorvix_url", settings.quorvix_url},
    };
}

std::expected<AppSettings, std::string> settings_from_json(const json::Value& value) {
    json::RecordReader r(value, "AppSettings");
    AppSettings settings;
    settings.save_folder = r.optional_string("save_folder");
    settings.auto_copy_clipboard = r.boolean("auto_copy_clipboard");
    settings.start_on_login = r.boolean("start_on_login");
    settings.show_toolbar_on_start = r.boolean("show_toolbar_on_start");
    if (const json::Value* hotkeys = r.object("hotkeys")) {
        auto decoded = hotkeys_from_json(*hotkeys);
        if (!decoded) return std::unexpected(decoded.error());
        settings.hotkeys = std::move(*decoded);
    }
    settings.quorvix_url = r.string("quorvix_url");
    return r.finish(std::move(settings));
}

std::string format_settings_file(const AppSettings& settings) {
    return json::write_pretty(settings_to_json(settings));
}

std::expected<AppSettings, std::string> parse_settings_file(std::string_view text) {
    auto value = json::parse(text, json::DuplicateKeys::Reject);
    if (!value) return std::unexpected(value.error());
    return settings_from_json(*value);
}

std::expected<AppSettings, std::string> get_settings() {
    auto config_dir = get_config_dir();
    if (!config_dir) return std::unexpected(config_dir.error());
    const std::filesystem::path path = *config_dir / settings_file_name;

    // Defaults are written only where there is no file. A file that is there but cannot be
    // examined (an I/O error, a symlink loop) is reported instead: replacing it with defaults
    // would throw the user's preferences away.
    const auto exists = file_exists(path);
    if (!exists) return std::unexpected("Failed to read settings: " + exists.error());
    if (!*exists) {
        const AppSettings defaults = default_settings();
        // Serialising our own record cannot fail, so "Failed to serialize defaults: " has no
        // cause here.
        if (auto written = write_file_atomically(path, format_settings_file(defaults)); !written)
            return std::unexpected("Failed to write default settings: " + written.error());
        return defaults;
    }

    auto text = read_text_file(path, largest_settings_file);
    if (!text) return std::unexpected("Failed to read settings: " + text.error());
    auto settings = parse_settings_file(*text);
    if (!settings) return std::unexpected("Failed to parse settings: " + settings.error());

    // Only an exact match moves: a URL the user typed differently is theirs to keep.
    if (settings->quorvix_url == app_config::retired_service_base_url) {
        settings->quorvix_url = app_config::default_service_base_url;
        if (auto written = write_file_atomically(path, format_settings_file(*settings)); !written)
            return std::unexpected("Failed to write migrated settings: " + written.error());
    }
    return settings;
}

std::expected<void, std::string> save_settings(const AppSettings& settings) {
    auto config_dir = get_config_dir();
    if (!config_dir) return std::unexpected(config_dir.error());
    if (auto written = write_file_atomically(*config_dir / settings_file_name, format_settings_file(settings));
        !written)
        return std::unexpected("Failed to write settings: " + written.error());
    return {};
}

}  // namespace storage
