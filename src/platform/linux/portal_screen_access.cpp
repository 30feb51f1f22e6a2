/*
 * Reports screen access as granted when a session bus is reachable and offers the Screenshot
 * portal; without either the answer is the same, WaylandSession.
 */
#include "portal_screen_access.h"

#include <gio/gio.h>

#include "portal_request.h"

namespace platform::linux_desktop {

ScreenAccessState PortalScreenAccess::request_screen_capture_access() {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (bus == nullptr) return ScreenAccessState::WaylandSession;
    const bool offered = portal::offers(bus, "org.freedesktop.portal.Screenshot");
    g_object_unref(bus);
    return offered ? ScreenAccessState::Granted : ScreenAccessState::WaylandSession;
}

}  // namespace platform::linux_desktop
