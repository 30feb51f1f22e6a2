/*
 * Turns grabbed key combinations on the X root window into Pressed and Released calls to one
 * handler. register_shortcuts translates each shortcut into a keycode and a modifier mask, grabs
 * it, and installs on_root_event as a GDK filter on the root window. From then on GDK passes the
 * window's X events to that filter, which looks them up in the grabs of the shared State. The
 * filter holds a raw pointer to State, so the destructor removes it before the State goes away.
 */
#include "hotkeys_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>

#include <array>
#include <cctype>

namespace platform::linux_desktop {

struct Grab {
    Shortcut shortcut;
    KeyCode keycode = 0;
    unsigned int modifiers = 0;
    // Set by a matching press and cleared by the release, so a release without a reported press
    // stays silent.
    bool down = false;
};

struct X11GlobalHotkeys::State {
    GdkDisplay* gdk_display = nullptr;
    Display* display = nullptr;
    Window root = None;
    unsigned int num_lock = 0;
    std::vector<Grab> grabs;
    HotkeyHandler handler;
    bool filtering = false;

    [[nodiscard]] std::array<unsigned int, 4> lock_variants() const {
        // With Control (0x4) and Num Lock on 0x10, the grabs cover 0x4, 0x6, 0x14 and 0x16. When
        // num_lock is 0, the last two entries repeat the first two.
        return {0u, LockMask, num_lock, LockMask | num_lock};
    }
    void ungrab(const Grab& grab) const {
        for (const unsigned int lock : lock_variants()) XUngrabKey(display, grab.keycode, grab.modifiers | lock, root);
    }
};

namespace {

unsigned int num_lock_mask(Display* display) {
    const KeyCode num_lock = XKeysymToKeycode(display, XK_Num_Lock);
    XModifierKeymap* map = XGetModifierMapping(display);
    unsigned int mask = 0;
    // Empty slots of the map hold keycode 0, so a keyboard without Num Lock must not be searched
    // for: it would match an unused slot and return a wrong mask.
    if (map != nullptr && num_lock != 0) {
        for (int modifier = 0; modifier < 8 && mask == 0; ++modifier) {
            for (int k = 0; k < map->max_keypermod; ++k) {
                // The map is eight rows of max_keypermod keycodes, one row per modifier. Num Lock
                // found in row 4 gives 1 << 4 = 0x10, which is Mod2Mask.
                if (map->modifiermap[modifier * map->max_keypermod + k] == num_lock) mask = 1u << modifier;
            }
        }
    }
    if (map != nullptr) XFreeModifiermap(map);
    return mask;
}

unsigned int x11_modifiers(const Shortcut& shortcut) {
    unsigned int mask = 0;
    if (shortcut.modifiers & Shortcut::Control) mask |= ControlMask;
    if (shortcut.modifiers & Shortcut::Shift) mask |= ShiftMask;
    if (shortcut.modifiers & Shortcut::Alt) mask |= Mod1Mask;
    if (shortcut.modifiers & Shortcut::Super) mask |= Mod4Mask;
    return mask;
}

KeySym keysym_of(const std::string& key) {
    // X names letters in lower case ("s"); digits and function keys are named as written.
    std::string name = key;
    if (name.size() == 1) name[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[0])));
    return XStringToKeysym(name.c_str());
}

GdkFilterReturn on_root_event(GdkXEvent* native, GdkEvent*, gpointer data) {
    auto* state = static_cast<X11GlobalHotkeys::State*>(data);
    const auto* event = static_cast<XEvent*>(native);
    if (event->type != KeyPress && event->type != KeyRelease) return GDK_FILTER_CONTINUE;
    const XKeyEvent& key = event->xkey;
    bool ours = false;
    for (auto& grab : state->grabs) {
        if (grab.keycode != key.keycode) continue;
        // Set before the modifiers are compared: an event of a grabbed keycode is kept from GDK
        // even when no shortcut matches.
        ours = true;
        if (event->type == KeyPress) {
            // The low eight bits are the modifiers; pointer buttons and the keyboard group lie
            // above them. Control+Shift with Num Lock on 0x10 arrives as 0x15 and leaves 0x5.
            const unsigned int held = key.state & ~(LockMask | state->num_lock) & 0xff;
            if (held != grab.modifiers) continue;
            grab.down = true;
            if (state->handler) state->handler(grab.shortcut, KeyState::Pressed);
        } else if (grab.down) {
            // Tools and people let go of the modifiers in any order, so a release is matched by its key
            // alone, once for each press.
            grab.down = false;
            if (state->handler) state->handler(grab.shortcut, KeyState::Released);
        }
    }
    return ours ? GDK_FILTER_REMOVE : GDK_FILTER_CONTINUE;
}

}  // namespace

X11GlobalHotkeys::X11GlobalHotkeys() : m_state(std::make_unique<State>()) {}

X11GlobalHotkeys::~X11GlobalHotkeys() {
    if (m_state->filtering) gdk_window_remove_filter(gdk_get_default_root_window(), on_root_event, m_state.get());
    if (m_state->display != nullptr) {
        for (const auto& grab : m_state->grabs) m_state->ungrab(grab);
        XFlush(m_state->display);
    }
}

std::expected<void, std::string> X11GlobalHotkeys::register_shortcuts(std::vector<Shortcut> shortcuts,
                                                                      HotkeyHandler handler) {
    State& state = *m_state;
    state.gdk_display = gdk_display_get_default();
    if (state.gdk_display == nullptr || !GDK_IS_X11_DISPLAY(state.gdk_display)) {
        return std::unexpected(std::string("global shortcuts need an X11 display"));
    }
    state.display = GDK_DISPLAY_XDISPLAY(state.gdk_display);
    state.root = DefaultRootWindow(state.display);
    state.num_lock = num_lock_mask(state.display);
    state.handler = std::move(handler);

    std::vector<Grab> grabs;
    auto undo = [&state, &grabs] {
        for (const auto& grab : grabs) state.ungrab(grab);
        XFlush(state.display);
    };
    for (auto& shortcut : shortcuts) {
        const KeySym keysym = keysym_of(shortcut.key);
        const KeyCode keycode = keysym == NoSymbol ? 0 : XKeysymToKeycode(state.display, keysym);
        // Keycode 0 is AnyKey to XGrabKey, so going on with it would grab every key.
        if (keycode == 0) {
            undo();
            return std::unexpected("no key of this keyboard gives " + shortcut_text(shortcut));
        }
        const unsigned int modifiers = x11_modifiers(shortcut);
        Grab grab{.shortcut = std::move(shortcut), .keycode = keycode, .modifiers = modifiers};
        // A grab another client holds fails asynchronously with BadAccess; the trap catches it, where GTK
        // would otherwise end the program.
        gdk_x11_display_error_trap_push(state.gdk_display);
        for (const unsigned int lock : state.lock_variants()) {
            XGrabKey(state.display, keycode, grab.modifiers | lock, state.root, True, GrabModeAsync, GrabModeAsync);
        }
        // The pop syncs with the server, so an error from any of the four requests is known here.
        const int error = gdk_x11_display_error_trap_pop(state.gdk_display);
        // Stored before the error is looked at, so that undo also releases the lock variants that
        // did succeed.
        grabs.push_back(grab);
        if (error != 0) {
            undo();
            const std::string reason = error == BadAccess
                                           ? "is already taken by another program"
                                           : "was refused by the X server (error " + std::to_string(error) + ")";
            return std::unexpected(shortcut_text(grab.shortcut) + " " + reason);
        }
    }
    state.grabs = std::move(grabs);
    // Without this the server sends a release before each repeated press, and on_root_event would
    // report Released while the key is still held.
    XkbSetDetectableAutoRepeat(state.display, True, nullptr);
    if (!state.filtering) {
        gdk_window_add_filter(gdk_get_default_root_window(), on_root_event, &state);
        state.filtering = true;
    }
    return {};
}

}  // namespace platform::linux_desktop
