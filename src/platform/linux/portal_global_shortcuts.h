#pragma once

#include <gio/gio.h>

#include <string>
#include <vector>

#include "platform/hotkeys.h"

namespace platform::linux_desktop {

// What a program that cannot have global shortcuts tells the user instead.
inline constexpr const char* no_global_shortcuts_advice =
    "this desktop offers programs no global shortcuts (org.freedesktop.portal.GlobalShortcuts): bind "
    "`quorvix-vidirir capture region` (and `capture full`, `capture window`) to keys in the desktop's "
    "keyboard settings";

// Global shortcuts in a Wayland session, through the desktop portal: a session of the GlobalShortcuts
// portal binds the shortcuts (the desktop asks the user to confirm them once) and reports each press
// and release as Activated and Deactivated. Main thread only; events come on the main loop.
class PortalGlobalShortcuts final : public GlobalHotkeys {
public:
    // `bus`: the session bus when nothing is given.
    explicit PortalGlobalShortcuts(GDBusConnection* bus = nullptr)
        : m_bus(bus != nullptr ? G_DBUS_CONNECTION(g_object_ref(bus)) : nullptr) {}
    PortalGlobalShortcuts(const PortalGlobalShortcuts&) = delete;
    PortalGlobalShortcuts& operator=(const PortalGlobalShortcuts&) = delete;
    ~PortalGlobalShortcuts() override;

    // Errors: `no_global_shortcuts_advice` when the portal does not offer the interface, or the portal's
    // refusal of the session. The binding itself is confirmed later by the user; until then no key
    // arrives, and a refusal then is written to standard error with the advice.
    [[nodiscard]] std::expected<void, std::string> register_shortcuts(std::vector<Shortcut> shortcuts,
                                                                      HotkeyHandler handler) override;

    // The trigger the portal is offered for a shortcut, in the desktop's shortcut syntax: "CTRL+SHIFT+s".
    [[nodiscard]] static std::string preferred_trigger(const Shortcut& shortcut);

private:
    static void on_bound(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                         gpointer data);
    static void on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                          GVariant* parameters, gpointer data);

    GDBusConnection* m_bus = nullptr;
    std::string m_session;
    std::vector<Shortcut> m_shortcuts;
    HotkeyHandler m_handler;
    guint m_activated = 0;
    guint m_deactivated = 0;
    guint m_bound = 0;  // the Response to BindShortcuts, until it came
};

}  // namespace platform::linux_desktop
