#pragma once

#include "platform/window_list.h"

namespace platform::linux_desktop {

// The window list of an EWMH window manager: _NET_CLIENT_LIST_STACKING walked front to back, titles
// from _NET_WM_NAME (WM_NAME when a client sets only that), minimized from _NET_WM_STATE_HIDDEN, the
// rectangle of the frame the window manager draws around the client (_NET_FRAME_EXTENTS). Desktop
// and dock windows and windows on other workspaces are not on screen and are left out.
// Main thread only (it uses GDK's X connection).
class X11WindowList final : public WindowList {
public:
    [[nodiscard]] std::expected<std::vector<WindowListEntry>, std::string> list_windows() override;
};

}  // namespace platform::linux_desktop
