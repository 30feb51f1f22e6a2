#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

namespace platform {

// One window of the system's window list. The rectangle is the whole window as the user sees it
// (frame and title bar included), in pixels of the screen image.
struct WindowListEntry {
    std::string title;  // may be empty
    std::string owner;  // the owning application's name
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool minimized = false;
};

// The windows on screen, front to back, without desktop elements. Main thread only.
class WindowList {
public:
    virtual ~WindowList() = default;
    // The error is the list's own description of what failed.
    [[nodiscard]] virtual std::expected<std::vector<WindowListEntry>, std::string> list_windows() = 0;
};

}  // namespace platform
