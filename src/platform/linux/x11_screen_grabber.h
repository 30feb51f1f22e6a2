#pragma once

#include <functional>

#include "platform/screen_grabber.h"

using Display = struct _XDisplay;

namespace platform::linux_desktop {

// Grabs from an X connection of this process: MIT-SHM where the server offers it, XGetImage otherwise.
// The connection is asked for at each call (nothing when there is no X display); it must be used only
// from the thread that owns it, which for the toolkit's own connection is the main thread.
class X11ScreenGrabber final : public ScreenGrabber {
public:
    explicit X11ScreenGrabber(std::function<Display*()> connection) : m_connection(std::move(connection)) {}

    // The toolkit's connection, when the default display is an X11 one.
    [[nodiscard]] static X11ScreenGrabber for_toolkit_display();

    [[nodiscard]] std::optional<ScreenLayout> layout() override;
    [[nodiscard]] std::expected<std::unique_ptr<GrabbedScreen>, std::string> grab(const ScreenRect& rect,
                                                                                  image::PngColor color) override;

private:
    std::function<Display*()> m_connection;
};

}  // namespace platform::linux_desktop
