#pragma once

#include <expected>
#include <span>
#include <string>

#include "monitor_area.h"

namespace screencapture::testing {

struct MonitorDefinition {
    std::string name;
    Area area;
    bool primary = false;
    Outputs outputs = Outputs::none;  // `some` gives the monitor the screen's one output, as Xvfb has one
};

// Adds RandR monitors to the named display's screen, in order, the way `xrandr --setmonitor` does. A
// monitor that takes the output replaces the one the server made for it.
[[nodiscard]] std::expected<void, std::string> define_monitors(const std::string& display_name,
                                                               std::span<const MonitorDefinition> monitors);

}  // namespace screencapture::testing
