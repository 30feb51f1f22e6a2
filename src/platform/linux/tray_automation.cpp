/*
 * Adds two commands to a table, one that returns the tray menu as JSON text and one that picks an
 * item by its id.
 */
#include "tray_automation.h"

#include "base/try.h"
#include "json/writer.h"

namespace platform::linux_desktop {

void register_tray_automation(bridge::CommandTable& table, AppIndicatorTray& tray) {
    table.add("automation_tray_menu", [&tray](const bridge::Args&) -> std::expected<std::string, std::string> {
        return json::write(tray.describe_menu());
    });
    table.add("automation_tray_activate", [&tray](const bridge::Args& args) -> std::expected<std::string, std::string> {
        auto id = QV_TRY(args.string("id"));
        if (!tray.activate_item(id)) return std::unexpected("no tray menu item has the id " + id);
        // A pick has no data to return, so success is answered with the bridge's null result.
        return std::string(bridge::null_result);
    });
}

}  // namespace platform::linux_desktop
