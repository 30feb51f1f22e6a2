/*
 * The returned lambda and its copies share one Connection, whose destructor closes the display.
 */
#include "x11_own_connection.h"

#include <X11/Xlib.h>

namespace platform::linux_desktop {
namespace {

struct Connection {
    Display* display = nullptr;
    bool tried = false;
    ~Connection() {
        if (display) XCloseDisplay(display);
    }
};

}  // namespace

std::function<Display*()> own_x11_connection() {
    auto connection = std::make_shared<Connection>();
    return [connection]() -> Display* {
        if (!connection->tried) {
            // Set before opening, so a failure is remembered and later calls return null without
            // another attempt.
            connection->tried = true;
            connection->display = XOpenDisplay(nullptr);
        }
        return connection->display;
    };
}

}  // namespace platform::linux_desktop
