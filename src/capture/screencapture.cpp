/*
 * Runs the screencapture tool on a fresh temporary file and returns the bytes left there, or a
 * crop of them. The file is created before the tool is looked up, and its object removes it on
 * success and on every early return.
 */
#include "capture/screencapture.h"

#include "capture/screenshot_file.h"

namespace capture::screencapture {

std::expected<Bytes, std::string> screencapture_full(const Environment& environment) {
    const std::uint64_t now = environment.now_ms ? environment.now_ms() : milliseconds_since_epoch();
    // A name already taken ends the capture here, before any tool can write to it.
    auto file = ScreenshotFile::create(environment.temporary_folder, now);
    if (!file) return std::unexpected("screencapture failed to launch: " + file.error());

    const auto tool = find_tool(environment.tool_search, "screencapture");
    if (!tool) return std::unexpected(std::string("screencapture failed to launch: No such file or directory"));
    const auto ended = run_tool(*tool, {"-x", "-t", "png", file->path().string()});
    if (!ended) return std::unexpected("screencapture failed to launch: " + ended.error());
    if (!ended->succeeded()) return std::unexpected(std::string("screencapture exited with non-zero status"));

    // Has to happen before the return, when `file` is destroyed and the picture goes with it.
    auto bytes = file->read();
    if (!bytes) return std::unexpected("Failed to read screenshot file: " + bytes.error());
    return bytes;
}

std::expected<Bytes, std::string> screencapture_region(const Environment& environment, const Region& region) {
    const auto screen = screencapture_full(environment);
    if (!screen) return screen;
    return crop_screenshot(*screen, region);
}

}  // namespace capture::screencapture
