#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "monitor_area.h"
#include "screen_raster.h"

using Display = struct _XDisplay;

namespace screencapture {

// The pixels of a grabbed part of an X screen as the server delivered them. It may live in shared memory
// attached to the server, which it detaches when destroyed; the display must outlive it.
class ScreenImage {
public:
    ScreenImage(ScreenImage&&) noexcept;
    ScreenImage& operator=(ScreenImage&&) noexcept;
    ~ScreenImage();

    // The pixels, writable so that they can be converted where they are.
    [[nodiscard]] GrabbedPixels pixels();

    struct State;  // the X image and its shared-memory segment, known only to the grabbing code

private:
    explicit ScreenImage(std::unique_ptr<State> state);
    friend std::expected<ScreenImage, std::string> grab_area(Display* display, const Area& area);

    std::unique_ptr<State> m_state;
};

// Where captures are taken from on the default screen: its root window, and the primary monitor's part of it
// (the whole root when RandR lists no monitor), which the region overlay covers.
struct ScreenLayout {
    Area root;
    Area primary;
};
[[nodiscard]] std::expected<ScreenLayout, std::string> read_screen_layout(Display* display);

// Grabs `area` of the default screen's root window, which must lie inside it: through MIT-SHM when the
// server offers it to this client (a local server), otherwise with a plain XGetImage.
[[nodiscard]] std::expected<ScreenImage, std::string> grab_area(Display* display, const Area& area);

// Grabs the primary monitor's part of the root window (see ScreenLayout).
[[nodiscard]] std::expected<ScreenImage, std::string> grab_screen(Display* display);

}  // namespace screencapture
