#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capture/region.h"
#include "capture/tool_process.h"

// Screen captures through the screencapture tool: it writes the main display as a PNG file, which is
// read back, and cropped for a region.
namespace capture::screencapture {

using Bytes = std::vector<std::uint8_t>;

// What a capture runs on: where the tool is found, the folder of its temporary file and the clock
// that names that file.
struct Environment {
    ToolSearch tool_search = ToolSearch::for_this_program();
    std::filesystem::path temporary_folder = "/tmp";
    std::function<std::uint64_t()> now_ms;  // milliseconds since 1970; the system clock when empty
};

// The whole main display, as the bytes the tool wrote. Errors: "screencapture failed to launch: …",
// "screencapture exited with non-zero status", "Failed to read screenshot file: …".
[[nodiscard]] std::expected<Bytes, std::string> screencapture_full(const Environment& environment);

// The region, clamped into the display, as an 8-bit RGBA PNG. Errors: those of `screencapture_full`,
// "Failed to decode screenshot: …", "PNG encode failed: …".
[[nodiscard]] std::expected<Bytes, std::string> screencapture_region(const Environment& environment,
                                                                     const Region& region);

}  // namespace capture::screencapture
