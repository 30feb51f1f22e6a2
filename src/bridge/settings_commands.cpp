/*
 * Connects the settings, device id, toolbar state and captures folder in storage to commands a
 * page can call. Getters turn what storage returns into JSON text, savers decode their argument
 * into a record before they write, and a storage error is returned as the command's own error. All
 * of them name the same lane, so calls sent through dispatch_on_lane run one at a time in order,
 * and a get sent after a save sees its result.
 */
#include "base/try.h"
#include "bridge/core_commands.h"
#include "json/writer.h"
#include "storage/device_id.h"
#include "storage/locations.h"
#include "storage/settings.h"
#include "storage/toolbar_state.h"

namespace bridge {
namespace {

// The settings and device id files, read and written one call at a time, off the main loop.
constexpr std::string_view settings_lane = "settings";

}  // namespace

void register_settings_commands(CommandTable& table) {
    table.add(
        "get_settings",
        [](const Args&) -> std::expected<std::string, std::string> {
            auto settings = QV_TRY(storage::get_settings());
            return json::write(storage::settings_to_json(settings));
        },
        settings_lane);

    table.add(
        "save_settings",
        [](const Args& args) -> std::expected<std::string, std::string> {
            // The argument must decode into a complete record before anything is saved, so a
            // refused one leaves the file untouched.
            auto settings = QV_TRY(args.record<storage::AppSettings>("settings", storage::settings_from_json));
            QV_TRY(storage::save_settings(settings));
            return std::string(null_result);
        },
        settings_lane);

    table.add(
        "get_device_id",
        [](const Args&) -> std::expected<std::string, std::string> {
            auto id = QV_TRY(storage::get_device_id());
            return json::quote(id);
        },
        settings_lane);

    // Where the toolbar was left and in which form, kept beside the settings in a file of its own.
    table.add(
        "get_toolbar_state",
        [](const Args&) -> std::expected<std::string, std::string> {
            auto state = QV_TRY(storage::read_toolbar_state());
            // Having no stored state is not an error: the page gets null and must be ready for it.
            return state ? json::write(storage::toolbar_state_to_json(*state)) : std::string(null_result);
        },
        settings_lane);

    table.add(
        "save_toolbar_state",
        [](const Args& args) -> std::expected<std::string, std::string> {
            // As with the settings, a record that does not decode returns its error before the
            // save is reached.
            auto state = QV_TRY(args.record<storage::ToolbarState>("state", storage::toolbar_state_from_json));
            QV_TRY(storage::save_toolbar_state(state));
            return std::string(null_result);
        },
        settings_lane);

    table.add(
        "get_captures_dir",
        [](const Args&) -> std::expected<std::string, std::string> {
            auto folder = QV_TRY(storage::get_captures_dir());
            // Quoting escapes characters such as a quote or backslash in the path, which would
            // otherwise break the JSON.
            return json::quote(folder);
        },
        settings_lane);
}

}  // namespace bridge
