#pragma once

namespace platform {

// Whether this process may read the screen's pixels. Main thread only.
class ScreenAccess {
public:
    virtual ~ScreenAccess() = default;
    [[nodiscard]] virtual bool request_screen_capture_access() = 0;
};

}  // namespace platform
