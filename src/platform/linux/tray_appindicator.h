#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "json/value.h"
#include "platform/tray.h"

namespace platform::linux_desktop {

// The tray icon as a StatusNotifierItem through libayatana-appindicator3; the menu is a GtkMenu that
// the library exports over D-Bus. With no StatusNotifier host on the session the library falls back
// to an X11 tray icon (GtkStatusIcon), whose mouse events then reach the icon handler; a host opens
// the menu on a click itself and never tells the program.
class AppIndicatorTray final : public Tray {
public:
    AppIndicatorTray();
    ~AppIndicatorTray() override;
    AppIndicatorTray(const AppIndicatorTray&) = delete;
    AppIndicatorTray& operator=(const AppIndicatorTray&) = delete;

    [[nodiscard]] std::expected<void, std::string> create(TrayIconOptions options) override;

    // The application icon where an install (and the build tree) puts it:
    // <program folder>/../share/icons/hicolor/128x128/apps/quorvix-vidirir.png.
    [[nodiscard]] static std::string installed_icon_path();

    // For tests driving the program: the menu as built (labels, ids, the shortcut hint an item shows,
    // separators, submenus), and picking an item through the menu itself. False when no item has `id`.
    [[nodiscard]] json::Value describe_menu() const;
    bool activate_item(std::string_view id);

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace platform::linux_desktop
