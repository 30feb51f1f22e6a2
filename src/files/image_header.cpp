/*
 * Finds the pixel size of an image file by probing its first 4096 bytes, and reads the whole file
 * only when the probe says the data was cut short. A file that cannot be opened or read, is not
 * regular or yields no size gives an empty result, with no reason attached.
 */
#include "files/image_header.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <vector>

namespace files {

namespace {

constexpr std::size_t head_size = 4096;
// A header further in than this is not worth reading a whole file for.
constexpr off_t largest_whole_read = off_t{64} << 20;

// Returns the bytes read, fewer than `size` only when the file ends first, or -1 on an error.
// Reading at explicit offsets leaves the descriptor's position alone, so the second read can start
// at 0 again.
ssize_t read_fully(int fd, std::uint8_t* into, std::size_t size, off_t offset) {
    std::size_t filled = 0;
    while (filled < size) {
        const ssize_t got = ::pread(fd, into + filled, size - filled, offset + static_cast<off_t>(filled));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

std::optional<image::ImageSize> found_size(const image::SizeProbe& probe) {
    if (probe.probe != image::Probe::Found) return std::nullopt;
    return probe.size;
}

}  // namespace

std::optional<image::ImageSize> read_image_header(const std::filesystem::path& file, image::ImageFormat format) {
    // O_NONBLOCK lets the open of a pipe without a writer return at once, so that the check of its
    // kind is reached.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    // Only a regular file is read: a device such as /dev/zero or a pipe named like a picture is no image.
    struct stat kind {};
    if (::fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    std::optional<image::ImageSize> size;
    std::array<std::uint8_t, head_size> head{};
    const ssize_t got = read_fully(fd, head.data(), head.size(), 0);
    if (got >= 0) {
        const auto probe = image::probe_image_size(format, std::span(head.data(), static_cast<std::size_t>(got)));
        size = found_size(probe);
        // A short first read already held the whole file: for one of 900 bytes a second read would
        // bring nothing new.
        if (probe.probe == image::Probe::Truncated && static_cast<std::size_t>(got) == head.size() &&
            kind.st_size <= largest_whole_read) {
            std::vector<std::uint8_t> whole(static_cast<std::size_t>(kind.st_size));
            // The file may have shrunk since fstat, so the probe gets only the `all` bytes read.
            const ssize_t all = read_fully(fd, whole.data(), whole.size(), 0);
            if (all >= 0)
                size =
                    found_size(image::probe_image_size(format, std::span(whole.data(), static_cast<std::size_t>(all))));
        }
    }
    ::close(fd);
    return size;
}

}  // namespace files
