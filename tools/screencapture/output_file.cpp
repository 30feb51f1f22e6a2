#include "output_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace screencapture {
namespace {

std::string describe(const std::string& what, const std::string& path, int error) {
    return what + " " + path + ": " + std::strerror(error);
}

// Opens the existing file or, failing that, creates it; a file that appears between the two attempts
// is opened on the next round instead of being replaced.
int open_output(const std::string& path, bool& created) {
    for (int attempt = 0; attempt < 2; ++attempt) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0 || errno != ENOENT) return fd;
        const int new_fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (new_fd >= 0) created = true;
        if (new_fd >= 0 || errno != EEXIST) return new_fd;
    }
    return -1;
}

int write_all(int fd, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return 0;
}

}  // namespace

std::expected<void, std::string> write_output_file(const std::string& path, std::span<const std::uint8_t> bytes) {
    bool created = false;
    const int fd = open_output(path, created);
    if (fd < 0) return std::unexpected(describe("cannot open", path, errno));

    int error = write_all(fd, bytes);
    // close() is where a delayed write error of some file systems (NFS, full disks) shows up.
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0) return {};
    if (created) ::unlink(path.c_str());
    return std::unexpected(describe("cannot write", path, error));
}

}  // namespace screencapture
