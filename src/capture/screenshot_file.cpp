/*
 * Creates, reads back and removes the temporary file that a capture tool fills by path. Creation
 * reserves the name and closes the file again, so from then on the object holds only a path, and
 * reading must check afresh what lies under it. The destructor removes the name unless the path
 * was moved away.
 */
#include "capture/screenshot_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

namespace capture {
namespace {

std::string system_text(int error) {
    return std::strerror(error);
}

}  // namespace

std::uint64_t milliseconds_since_epoch() {
    const auto since = std::chrono::system_clock::now().time_since_epoch();
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
    return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

std::expected<ScreenshotFile, std::string> ScreenshotFile::create(const std::filesystem::path& folder,
                                                                  std::uint64_t milliseconds) {
    auto path = folder / ("quorvix_" + std::to_string(milliseconds) + ".png");
    // O_CREAT with O_EXCL fails on any existing name, even a link that leads nowhere. Mode 0600
    // shuts out other users from the start, with no later change of permissions.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected("cannot create " + path.string() + ": " + system_text(errno));
    ::close(fd);
    return ScreenshotFile(std::move(path));
}

ScreenshotFile::ScreenshotFile(ScreenshotFile&& other) noexcept : m_path(std::move(other.m_path)) {
    // A moved-from path may keep its text; without this the old object's destructor would delete
    // the file the new one owns.
    other.m_path.clear();
}

ScreenshotFile::~ScreenshotFile() {
    // Whatever is under the name now goes; unlink never follows a link.
    if (!m_path.empty()) ::unlink(m_path.c_str());
}

std::expected<std::vector<std::uint8_t>, std::string> ScreenshotFile::read() const {
    const int fd = ::open(m_path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_text(errno));
    // Closes the descriptor on every way out, also when growing the vector throws. It points at
    // `fd`, which is declared earlier and so outlives it.
    const std::unique_ptr<const int, void (*)(const int*)> closer(&fd, [](const int* open) { ::close(*open); });
    struct stat info {};
    if (::fstat(fd, &info) != 0) return std::unexpected(system_text(errno));
    // Opening without blocking and checking the kind keeps a pipe put in its place from stalling us.
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string("not a regular file"));

    std::vector<std::uint8_t> bytes;
    // The size is just a hint to save reallocations; the loop reads until the end of the file,
    // whatever its length.
    bytes.reserve(static_cast<std::size_t>(info.st_size));
    std::uint8_t chunk[1 << 16];
    while (true) {
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // A signal arrived before any data was read, so the read is simply repeated.
            if (errno == EINTR) continue;
            return std::unexpected(system_text(errno));
        }
        if (got == 0) return bytes;
        bytes.insert(bytes.end(), chunk, chunk + got);
    }
}

}  // namespace capture
