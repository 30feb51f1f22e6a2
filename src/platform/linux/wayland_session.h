#pragma once

// Whether the program runs in a Wayland session, where the screen, the keys and the placing of windows
// go through the compositor and the desktop portal instead of the X server.
namespace platform::linux_desktop {

// Before the toolkit starts: a Wayland display is named (WAYLAND_DISPLAY) and GDK_BACKEND, when set,
// does not put another back-end first, which is the choice the toolkit will make.
[[nodiscard]] bool wayland_session_from_environment();

// After the toolkit started: its display is a Wayland one.
[[nodiscard]] bool toolkit_on_wayland();

}  // namespace platform::linux_desktop
