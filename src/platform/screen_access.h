#pragma once

namespace platform {

// Whether this process may read the screen's pixels, and when it may not, why: the answer chooses
// the words the user reads about it.
enum class ScreenAccessState {
    Granted,
    // The display server refused to hand out its pixels (an untrusted client, a security policy).
    RefusedByDisplay,
    // A Wayland session: no program reads the screen directly there.
    WaylandSession,
};

// Main thread only.
class ScreenAccess {
public:
    virtual ~ScreenAccess() = default;
    [[nodiscard]] virtual ScreenAccessState request_screen_capture_access() = 0;
};

}  // namespace platform
