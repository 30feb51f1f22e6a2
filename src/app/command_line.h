#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace app {

// What a capture from the command line takes.
enum class CaptureKind { Region, Full, Window };

// A rectangle given as WxH+X+Y, in pixels of the full-screen image.
struct Geometry {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const Geometry&, const Geometry&) = default;
};

struct CommandLine {
    enum class Action {
        Run,  // start, or bring the running program's toolbar forward
        PrintVersion,
        PrintHelp,
        Capture,        // ask the running program (started when needed) for a capture
        CaptureToFile,  // capture without any window and write a PNG
        Open,           // open image files in the editor
    };
    Action action = Action::Run;
    bool automation = false;
    // Addresses of the "quorvix" scheme this start was asked to open.
    std::vector<std::string> deep_links;

    CaptureKind capture_kind = CaptureKind::Region;
    unsigned delay_seconds = 0;
    // "-" for standard output.
    std::string output;
    std::optional<Geometry> geometry;
    // As given: relative paths are taken from the launch's working folder.
    std::vector<std::string> files;
};

// The longest delay a capture accepts; a longer one is almost certainly a typing slip.
inline constexpr unsigned max_delay_seconds = 3600;

[[nodiscard]] std::expected<CommandLine, std::string> parse_command_line(const std::vector<std::string>& arguments);

// WxH+X+Y with decimal numbers; width and height above zero.
[[nodiscard]] std::expected<Geometry, std::string> parse_geometry(std::string_view text);

// The local path a file: URI names (file:///a%20b.png or file://localhost/…); nothing for any other
// URI, for another host, or for a path holding a NUL.
[[nodiscard]] std::optional<std::string> path_of_file_uri(std::string_view uri);

// The event payload of a capture kind as the tray sends it ("region", "fullscreen", "window").
[[nodiscard]] std::string_view capture_trigger_payload(CaptureKind kind);

[[nodiscard]] std::string usage_text();

}  // namespace app
