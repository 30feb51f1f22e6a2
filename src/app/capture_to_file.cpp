/*
 * Carries out a capture that ends in a file or on a descriptor: an optional wait, one grab through
 * the supplied callbacks, then the write. The first step to fail ends the run, and its error text
 * goes back to the caller.
 */
#include "capture_to_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace app {
namespace {

std::expected<void, std::string> write_all(int fd, std::span<const std::uint8_t> bytes, const std::string& name) {
    while (!bytes.empty()) {
        ssize_t written = write(fd, bytes.data(), bytes.size());
        // A signal arrived before anything was written, so the same bytes are tried again.
        if (written < 0 && errno == EINTR) continue;
        if (written < 0) return std::unexpected("cannot write " + name + ": " + std::strerror(errno));
        // write may take only part: if 4096 of 5000 bytes go out, the next round sends the other
        // 904.
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return {};
}

// Writes all of `png` to `output`, or to `standard_output` for "-".
std::expected<void, std::string> write_png_output(std::span<const std::uint8_t> png, const std::string& output,
                                                  int standard_output) {
    if (output == "-") return write_all(standard_output, png, "standard output");
    int fd = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) return std::unexpected("cannot create " + output + ": " + std::strerror(errno));
    auto written = write_all(fd, png, output);
    // close can still report a failed write. An earlier error from write_all takes precedence.
    if (close(fd) != 0 && written) return std::unexpected("cannot write " + output + ": " + std::strerror(errno));
    return written;
}

}  // namespace

std::expected<void, std::string> capture_to_file(const CommandLine& line, const ScreenGrabs& grabs,
                                                 int standard_output) {
    if (line.delay_seconds > 0 && grabs.wait) grabs.wait(line.delay_seconds);
    auto png = line.capture_kind == CaptureKind::Region && line.geometry ? grabs.region(*line.geometry) : grabs.full();
    if (!png) return std::unexpected(png.error());
    return write_png_output(*png, line.output, standard_output);
}

}  // namespace app
