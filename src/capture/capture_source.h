#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "capture/region.h"
#include "capture/screencapture.h"
#include "platform/screen_grabber.h"

// Where a capture's pixels come from: a grab in this process when the screen allows it, which takes
// only the rectangle asked for, and the screencapture tool otherwise (a full screen written to a file,
// read back and cropped).
namespace capture {

using Bytes = std::vector<std::uint8_t>;

struct CaptureSource {
    platform::ScreenGrabber* grabber = nullptr;  // nothing: every capture runs the tool
    screencapture::Environment environment;
    // A desktop where the tool cannot read the screen either (Wayland): the grabber's error is the capture's.
    bool grabber_only = false;
    // A desktop that lets the user pick the window to capture (Wayland's portal dialog), since no program
    // may list the windows there: the active-window capture asks it instead of the window list.
    std::function<std::expected<Bytes, std::string>()> window_picker;
};

// The primary monitor as a PNG. Errors: those of the tool when it had to run.
[[nodiscard]] std::expected<Bytes, std::string> capture_fullscreen(const CaptureSource& source);

// A region of the primary monitor, clamped into it, as an 8-bit RGBA PNG. Errors: "PNG encode failed: …"
// for a zero width or height, and those of the tool's capture when it had to run.
[[nodiscard]] std::expected<Bytes, std::string> capture_region(const CaptureSource& source, const Region& region);

// A rectangle of the whole screen (a window, say) as an 8-bit RGBA PNG: the part of it on the screen,
// wherever that lies. The tool sees only the primary monitor, so through it the rectangle is clipped to that.
// Errors: "PNG encode failed: …" when no part of it is on the screen, and those of the tool's capture.
[[nodiscard]] std::expected<Bytes, std::string> capture_screen_rect(const CaptureSource& source,
                                                                    const platform::ScreenRect& rect);

// The part of `rect` inside `bounds`, in the same coordinates; a zero size when they do not meet.
[[nodiscard]] platform::ScreenRect intersect(const platform::ScreenRect& rect, const platform::ScreenRect& bounds);

}  // namespace capture
