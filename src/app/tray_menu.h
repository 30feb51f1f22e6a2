#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/shell.h"
#include "platform/tray.h"

namespace app {

// The tray icon's hover text.
inline constexpr std::string_view tray_tooltip = "Quorvix — Screenshot & Annotate";

// The tray menu, top to bottom: 13 entries, one of them the "Delayed Capture" submenu.
[[nodiscard]] std::vector<platform::TrayMenuEntry> tray_menu();

// Whether the window with the label is visible; an error when that cannot be learnt.
using WindowVisibility = std::function<std::expected<bool, std::string>(std::string_view label)>;

// What the tray's menu items and icon clicks do. They never capture: capture requests go to the
// toolbar page as "capture-trigger" events. Main thread only.
class TrayActions {
public:
    TrayActions(platform::Shell& shell, WindowVisibility is_visible)
        : m_shell(shell), m_is_visible(std::move(is_visible)) {}

    void on_menu_item(std::string_view id);
    void on_icon_event(const platform::TrayIconEvent& event);

private:
    platform::Shell& m_shell;
    WindowVisibility m_is_visible;
};

// Builds the tray with its menu and the handlers of `actions`, which must outlive the tray.
[[nodiscard]] std::expected<void, std::string> create_tray(platform::Tray& tray, TrayActions& actions,
                                                           std::string icon_path);

}  // namespace app
