#pragma once

#include "platform/screen_access.h"

namespace platform::linux_desktop {

// In a Wayland session the screen is read through the desktop portal: access is granted when the
// session bus offers its Screenshot portal. The portal asks the user itself where its desktop wants that.
class PortalScreenAccess final : public ScreenAccess {
public:
    [[nodiscard]] ScreenAccessState request_screen_capture_access() override;
};

}  // namespace platform::linux_desktop
