#pragma once

#include "platform/screen_access.h"

namespace platform::linux_desktop {

// On X11 any client of the display may read the screen: access is granted when a pixel of the
// root window can be read. A display of GTK's Wayland back-end is a Wayland session.
class X11ScreenAccess final : public ScreenAccess {
public:
    [[nodiscard]] ScreenAccessState request_screen_capture_access() override;
};

}  // namespace platform::linux_desktop
