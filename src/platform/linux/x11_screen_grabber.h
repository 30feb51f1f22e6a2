#pragma once

#include <functional>
#include <memory>

#include "platform/screen_grabber.h"

using Display = struct _XDisplay;

namespace screencapture {
class KeptSegment;
}

namespace platform::linux_desktop {

// Grabs from an X connection of this process: MIT-SHM where the server offers it, XGetImage otherwise.
// The connection is asked for at each call (nothing when there is no X display); it must be used only
// from the thread that owns it, which for the toolkit's own connection is the main thread.
//
// It keeps the shared-memory segment of a small grab (a region or a window, up to 4 MB) attached between
// captures, so that the next one of a like size skips the segment's set-up and its page faults.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    explicit X11ScreenGrabber(std::function<Display*()> connection);
    X11ScreenGrabber(X11ScreenGrabber&&) noexcept;
    ~X11ScreenGrabber() override;

    // The toolkit's connection, when the default display is an X11 one.
    [[nodiscard]] static X11ScreenGrabber for_toolkit_display();

    [[nodiscard]] std::optional<ScreenLayout> layout() override;
    [[nodiscard]] std::expected<std::unique_ptr<GrabbedScreen>, std::string> grab(const ScreenRect& rect,
                                                                                  image::PngColor color) override;

private:
    std::function<Display*()> m_connection;
    // Behind a pointer so that the grabber can move (for_toolkit_display answers one by value).
    std::unique_ptr<screencapture::KeptSegment> m_kept;
};

}  // namespace platform::linux_desktop
