#pragma once

#include "bridge/command_table.h"
#include "tray_appindicator.h"

namespace platform::linux_desktop {

// Commands for a test driving the program, registered only for a start made for automation: a tray
// menu can then be read and its items picked through the menu itself, as a click in a tray host
// would. "automation_tray_menu" answers the menu as built; "automation_tray_activate" {id} picks an
// item. `tray` must outlive the table.
void register_tray_automation(bridge::CommandTable& table, AppIndicatorTray& tray);

}  // namespace platform::linux_desktop
