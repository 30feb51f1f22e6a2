#pragma once

#include <gio/gio.h>

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

// A picture of the screen through the desktop portal (org.freedesktop.portal.Screenshot), the one way
// a program may read the screen in a Wayland session.
namespace platform::linux_desktop {

enum class PortalPick {
    Screen,  // the whole screen, without asking where the portal allows it
    User,    // the portal's own dialog: the user picks a window, a screen or an area
};

// Asks the portal for a screenshot and answers the bytes of the file it wrote, read at once: the
// portal writes to a file of its choice (the wlroots back-end always to the same name in /tmp,
// readable by others), so the file must be a regular file owned by this user, and it is removed once
// read. `limit` bounds the wait for the portal's answer (a dialog waits for the user). Errors:
// "the Screenshot portal is not available: …", "the screenshot was cancelled", "the Screenshot
// portal failed", "the Screenshot portal did not answer", and those of reading the file.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> portal_screenshot(GDBusConnection* connection,
                                                                                      PortalPick pick,
                                                                                      std::chrono::milliseconds limit);

// Reads the screenshot the portal wrote at `path`. Errors: "cannot read the screenshot: {system
// description}", "…: not a regular file", "…: not owned by this user", "…: file too large".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_portal_file(const std::filesystem::path& path);

}  // namespace platform::linux_desktop
