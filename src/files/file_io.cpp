#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace files {

namespace {

std::error_code last_error() {
    return {errno, std::system_category()};
}

// Closes the descriptor on every way out of a read or write.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    [[nodiscard]] int get() const { return m_fd; }
    // Closes now, so that a failing close (a full disk on some file systems) is reported.
    [[nodiscard]] int release_and_close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

}  // namespace

std::expected<std::vector<std::uint8_t>, std::error_code> read_whole_file(const std::filesystem::path& path) {
    Descriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(last_error());
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return std::unexpected(last_error());
    if (S_ISDIR(info.st_mode)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));

    // The size is a hint only: files in /proc and pipes report 0 and are read to their end all the same.
    std::vector<std::uint8_t> bytes(S_ISREG(info.st_mode) && info.st_size > 0 ? static_cast<std::size_t>(info.st_size)
                                                                              : 0);
    std::size_t filled = 0;
    for (;;) {
        std::uint8_t spare[4096];
        const bool into_spare = filled == bytes.size();
        std::uint8_t* target = into_spare ? spare : bytes.data() + filled;
        const std::size_t room = into_spare ? sizeof spare : bytes.size() - filled;
        const ssize_t got = ::read(fd.get(), target, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        if (got == 0) break;
        if (into_spare) bytes.insert(bytes.end(), spare, spare + got);
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                      std::span<const std::uint8_t> bytes) {
    Descriptor fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd.get() < 0) return std::unexpected(last_error());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd.get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(last_error());
        }
        written += static_cast<std::size_t>(put);
    }
    if (fd.release_and_close() != 0) return std::unexpected(last_error());
    return {};
}

}  // namespace files
