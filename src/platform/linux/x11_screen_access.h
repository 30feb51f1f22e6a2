#pragma once

#include "platform/screen_access.h"

namespace platform::linux_desktop {

// On X11 any client of the display may read the screen: access is granted when a pixel of the
// root window can be read.
class X11ScreenAccess final : public ScreenAccess {
public:
    [[nodiscard]] bool request_screen_capture_access() override;
};

}  // namespace platform::linux_desktop
