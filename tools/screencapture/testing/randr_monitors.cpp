/*
 * Defines RandR monitors on a running X server, so that one screen can appear as several. It
 * checks that the server supports monitor objects, looks up the screen's outputs, then sends one
 * request for each definition in the order given. The connection, the resources and each monitor
 * record are released by their owners on every return path.
 */
#include "randr_monitors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <memory>

namespace screencapture::testing {

std::expected<void, std::string> define_monitors(const std::string& display_name,
                                                 std::span<const MonitorDefinition> monitors) {
    const std::unique_ptr<Display, int (*)(Display*)> connection(XOpenDisplay(display_name.c_str()), &XCloseDisplay);
    if (!connection) return std::unexpected("cannot open display \"" + display_name + "\"");
    Display* display = connection.get();
    int major = 0;
    int minor = 0;
    // Monitor objects arrived with RandR 1.5, so an older server is turned away before any such
    // request.
    if (XRRQueryVersion(display, &major, &minor) == 0 || major < 1 || (major == 1 && minor < 5)) {
        return std::unexpected(std::string("the server has no RandR 1.5"));
    }
    const Window root = DefaultRootWindow(display);
    const std::unique_ptr<XRRScreenResources, void (*)(XRRScreenResources*)> resources(
        XRRGetScreenResourcesCurrent(display, root), &XRRFreeScreenResources);
    if (!resources || resources->noutput < 1) return std::unexpected(std::string("the screen has no output"));

    for (const MonitorDefinition& definition : monitors) {
        // The count sizes the output array allocated with the record, so outputs[0] may be written
        // only when it is 1.
        const int outputs = definition.outputs == Outputs::some ? 1 : 0;
        const std::unique_ptr<XRRMonitorInfo, void (*)(XRRMonitorInfo*)> monitor(XRRAllocateMonitor(display, outputs),
                                                                                 &XRRFreeMonitors);
        if (!monitor) return std::unexpected(std::string("out of memory"));
        // False makes the server create the atom when the name is new.
        monitor->name = XInternAtom(display, definition.name.c_str(), False);
        monitor->primary = definition.primary ? True : False;
        monitor->automatic = False;
        monitor->x = definition.area.x;
        monitor->y = definition.area.y;
        monitor->width = definition.area.width;
        monitor->height = definition.area.height;
        // Physical sizes of a 96-dpi screen; only their presence matters.
        monitor->mwidth = definition.area.width * 254 / 960;
        // Integer division rounds down: 1080 pixels give 274320 / 960 = 285 mm.
        monitor->mheight = definition.area.height * 254 / 960;
        // Each definition that wants an output gets this same one, so a later one takes it from an
        // earlier one.
        if (outputs > 0) monitor->outputs[0] = resources->outputs[0];
        XRRSetMonitor(display, root, monitor.get());
    }
    // Waits for the server to handle the queued requests, so other clients see the monitors once
    // this returns.
    XSync(display, False);
    return {};
}

}  // namespace screencapture::testing
