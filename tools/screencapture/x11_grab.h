#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>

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
    friend std::expected<ScreenImage, std::string> grab_screen(Display* display);

    std::unique_ptr<State> m_state;
};

// Grabs the primary monitor's part of the default screen's root window (the whole root when RandR lists no
// monitor), the part the region overlay covers: through MIT-SHM when the server offers it to this client (a
// local server), otherwise with a plain XGetImage.
[[nodiscard]] std::expected<ScreenImage, std::string> grab_screen(Display* display);

}  // namespace screencapture
