#include "x11_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace screencapture {

std::vector<Monitor> read_monitors(Display* display) {
    // A request the server does not know is a protocol error, which ends the program by default: ask for
    // monitors only from a server that says it has them. Xlib is asked first whether the server has RandR
    // at all: libXrandr keeps a record per connection from its first call, and frees it when the
    // connection closes only if the server had the extension (32 bytes lost with each connection otherwise).
    int opcode = 0;
    int event_base = 0;
    int error_base = 0;
    int major = 0;
    int minor = 0;
    if (XQueryExtension(display, "RANDR", &opcode, &event_base, &error_base) == False ||
        XRRQueryExtension(display, &event_base, &error_base) == False ||
        XRRQueryVersion(display, &major, &minor) == 0 || major < 1 || (major == 1 && minor < 5)) {
        return {};
    }
    int count = 0;
    const std::unique_ptr<XRRMonitorInfo, void (*)(XRRMonitorInfo*)> listed(
        XRRGetMonitors(display, DefaultRootWindow(display), True, &count), &XRRFreeMonitors);
    std::vector<Monitor> monitors;
    if (!listed) return monitors;
    for (int i = 0; i < count; ++i) {
        const XRRMonitorInfo& info = listed.get()[i];
        monitors.push_back(Monitor{Area{info.x, info.y, info.width, info.height}, info.primary != False,
                                   info.noutput > 0 ? Outputs::some : Outputs::none});
    }
    return monitors;
}

}  // namespace screencapture
