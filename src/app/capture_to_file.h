#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "app/command_line.h"

namespace app {

using PngBytes = std::vector<std::uint8_t>;

// The screen as the program grabs it, without any window of its own.
struct ScreenGrabs {
    std::function<std::expected<PngBytes, std::string>()> full;
    std::function<std::expected<PngBytes, std::string>(const Geometry&)> region;
    // Waits before the grab; a plain sleep in the program.
    std::function<void(unsigned seconds)> wait;
};

// `capture full|region --output FILE`: waits the delay, grabs and writes the PNG. The file is
// opened only once the grab has succeeded, so a failed capture leaves an existing file as it was.
// `standard_output` is where "-" writes: the program keeps the real standard output apart while it
// grabs, so that nothing a grabbing tool prints can mix into the PNG.
[[nodiscard]] std::expected<void, std::string> capture_to_file(const CommandLine& line, const ScreenGrabs& grabs,
                                                               int standard_output);

}  // namespace app
