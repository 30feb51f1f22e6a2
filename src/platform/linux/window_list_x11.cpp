/*
 * Lists the clients the window manager publishes on the root window, frontmost first. list_windows
 * interns the atoms, reads the stacking list and the shown workspace, then hands each client to
 * describe, which reads that window's own properties and geometry. A client that cannot be read is
 * dropped alone; the whole call fails only without an X11 display or without a stacking list.
 * Error traps must surround the reads, since clients may close at any moment.
 */
#include "window_list_x11.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <algorithm>
#include <optional>

namespace platform::linux_desktop {
namespace {

// Serves both as the value of a window shown on every workspace and as the mark that the shown
// workspace is unknown.
constexpr unsigned long kAllDesktops = 0xFFFFFFFF;

// One property's items, as Xlib returns them (32-bit formats come as longs); nothing when the window
// has no such property of that type.
template <class Item>
std::optional<std::vector<Item>> find_property(Display* display, Window window, Atom property, Atom type) {
    Atom actual_type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long remaining = 0;
    unsigned char* data = nullptr;
    // The length counts 32-bit units, so one request reads up to 4 MB.
    const int status = XGetWindowProperty(display, window, property, 0, 1 << 20, False, type, &actual_type, &format,
                                          &count, &remaining, &data);
    // Cannot be computed as sizeof(Item) * 8: a long has 8 bytes on 64-bit Linux, which would give
    // 64 for format 32.
    const int item_format = sizeof(Item) == 1 ? 8 : 32;
    std::optional<std::vector<Item>> items;
    // A property that exists with no items gives an empty vector, not nullopt. list_windows needs
    // the difference: an empty stacking list means no windows, a missing one is an error.
    if (status == Success && data != nullptr && actual_type == type && format == item_format) {
        const auto* first = reinterpret_cast<const Item*>(data);
        items.emplace(first, first + count);
    }
    if (data != nullptr) XFree(data);
    return items;
}

// For callers to whom a missing property and an empty one mean the same.
template <class Item>
std::vector<Item> read_property(Display* display, Window window, Atom property, Atom type) {
    return find_property<Item>(display, window, property, type).value_or(std::vector<Item>{});
}

// Interned once per listing rather than per window, as each name costs a round trip to the server.
// False creates an atom that does not exist yet, so a property nobody sets simply reads as
// missing.
struct Atoms {
    explicit Atoms(Display* display)
        : stacking(XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False)),
          name(XInternAtom(display, "_NET_WM_NAME", False)),
          utf8(XInternAtom(display, "UTF8_STRING", False)),
          state(XInternAtom(display, "_NET_WM_STATE", False)),
          hidden(XInternAtom(display, "_NET_WM_STATE_HIDDEN", False)),
          frame(XInternAtom(display, "_NET_FRAME_EXTENTS", False)),
          type(XInternAtom(display, "_NET_WM_WINDOW_TYPE", False)),
          type_desktop(XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", False)),
          type_dock(XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", False)),
          desktop(XInternAtom(display, "_NET_WM_DESKTOP", False)),
          current_desktop(XInternAtom(display, "_NET_CURRENT_DESKTOP", False)) {}

    Atom stacking, name, utf8, state, hidden, frame, type, type_desktop, type_dock, desktop, current_desktop;
};

std::string title_of(Display* display, Window window, const Atoms& atoms) {
    const auto utf8 = read_property<char>(display, window, atoms.name, atoms.utf8);
    // An empty _NET_WM_NAME counts as missing, so WM_NAME is tried then too.
    if (!utf8.empty()) return {utf8.begin(), utf8.end()};
    const auto legacy = read_property<char>(display, window, XA_WM_NAME, XA_STRING);
    return {legacy.begin(), legacy.end()};
}

std::string owner_of(Display* display, Window window) {
    XClassHint hint{};
    if (XGetClassHint(display, window, &hint) == 0) return {};
    // Copied before the two strings are freed; Xlib allocates each separately and leaves both to
    // the caller.
    std::string owner = hint.res_class != nullptr ? hint.res_class : "";
    if (hint.res_name != nullptr) XFree(hint.res_name);
    if (hint.res_class != nullptr) XFree(hint.res_class);
    return owner;
}

bool contains(const std::vector<long>& items, Atom atom) {
    return std::ranges::find(items, static_cast<long>(atom)) != items.end();
}

// The entry for one client, or nothing when it is not on screen or went away while we looked.
// `current_desktop` is kAllDesktops when the window manager does not say which workspace is shown.
std::optional<WindowListEntry> describe(Display* display, Window window, const Atoms& atoms,
                                        unsigned long current_desktop) {
    const auto types = read_property<long>(display, window, atoms.type, XA_ATOM);
    // A window may list several types; either of these anywhere in the list leaves it out.
    if (contains(types, atoms.type_desktop) || contains(types, atoms.type_dock)) return std::nullopt;
    const auto desktop = read_property<long>(display, window, atoms.desktop, XA_CARDINAL);
    if (current_desktop != kAllDesktops && !desktop.empty()) {
        // A 32-bit item can arrive sign-extended in a long: 0xFFFFFFFF becomes -1, and the mask
        // turns it back into kAllDesktops.
        const auto on = static_cast<unsigned long>(desktop[0]) & 0xFFFFFFFF;
        if (on != kAllDesktops && on != current_desktop) return std::nullopt;
    }

    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return std::nullopt;
    int x = 0;
    int y = 0;
    Window child = None;
    // The attributes give a position relative to the parent, which is the frame once the window
    // manager reparents the client. Translating the client's own 0,0 gives root coordinates
    // instead.
    if (!XTranslateCoordinates(display, window, attributes.root, 0, 0, &x, &y, &child)) return std::nullopt;
    // left, right, top, bottom
    const auto frame = read_property<long>(display, window, atoms.frame, XA_CARDINAL);
    // Without exactly four extents the client's own rectangle is used. With 4, 4, 30, 4, a client
    // of 800x600 at 100,130 is listed as 808x634 at 96,100.
    const long left = frame.size() == 4 ? frame[0] : 0;
    const long right = frame.size() == 4 ? frame[1] : 0;
    const long top = frame.size() == 4 ? frame[2] : 0;
    const long bottom = frame.size() == 4 ? frame[3] : 0;

    return WindowListEntry{
        .title = title_of(display, window, atoms),
        .owner = owner_of(display, window),
        .x = static_cast<std::int32_t>(x - left),
        .y = static_cast<std::int32_t>(y - top),
        .width = static_cast<std::uint32_t>(std::max<long>(0, attributes.width + left + right)),
        .height = static_cast<std::uint32_t>(std::max<long>(0, attributes.height + top + bottom)),
        .minimized = contains(read_property<long>(display, window, atoms.state, XA_ATOM), atoms.hidden),
    };
}

}  // namespace

std::expected<std::vector<WindowListEntry>, std::string> X11WindowList::list_windows() {
    GdkDisplay* gdk_display = gdk_display_get_default();
    if (gdk_display == nullptr || !GDK_IS_X11_DISPLAY(gdk_display)) {
        return std::unexpected(std::string("the display is not an X11 display"));
    }
    Display* display = GDK_DISPLAY_XDISPLAY(gdk_display);
    const Window root = DefaultRootWindow(display);
    const Atoms atoms(display);

    // Without the trap a window that closes while we read it would end the program with a BadWindow.
    gdk_x11_display_error_trap_push(gdk_display);
    const auto stacking = find_property<long>(display, root, atoms.stacking, XA_WINDOW);
    const auto current = read_property<long>(display, root, atoms.current_desktop, XA_CARDINAL);
    const unsigned long current_desktop =
        current.empty() ? kAllDesktops : static_cast<unsigned long>(current[0]) & 0xFFFFFFFF;
    std::vector<WindowListEntry> windows;
    // The stacking list runs bottom to top.
    const auto clients = stacking.value_or(std::vector<long>{});
    for (auto it = clients.rbegin(); it != clients.rend(); ++it) {
        gdk_x11_display_error_trap_push(gdk_display);
        auto entry = describe(display, static_cast<Window>(*it), atoms, current_desktop);
        // The inner trap ties an error to this client: if it closed halfway through, its partly
        // read entry is dropped and the others stay.
        if (gdk_x11_display_error_trap_pop(gdk_display) == 0 && entry) windows.push_back(std::move(*entry));
    }
    gdk_x11_display_error_trap_pop_ignored(gdk_display);

    // Checked only after the outer trap is popped, so that returning the error leaves no trap
    // pushed.
    if (!stacking) {
        return std::unexpected(std::string("the window manager publishes no _NET_CLIENT_LIST_STACKING"));
    }
    return windows;
}

}  // namespace platform::linux_desktop
