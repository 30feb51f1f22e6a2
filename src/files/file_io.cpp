#include "files/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

namespace files {

namespace {

std::string system_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

std::unexpected<std::string> last_error() {
    return std::unexpected(system_text(errno));
}

constexpr std::string_view not_regular = "not a regular file";
constexpr std::string_view too_large = "file too large";

// Closes the descriptor on every way out of a read or write.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(Descriptor&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    [[nodiscard]] int get() const { return m_fd; }
    // Closes now, so that a failing close (a full disk on some file systems) is reported.
    [[nodiscard]] int release_and_close() { return ::close(std::exchange(m_fd, -1)); }

private:
    int m_fd;
};

// Opening a pipe or a device may wait forever for its other end: O_NONBLOCK makes the open return
// at once (a regular file ignores the flag), and the caller then refuses what is not a regular file.
std::expected<Descriptor, std::string> open_regular(const std::filesystem::path& path, int flags, mode_t mode = 0) {
    Descriptor fd(::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode));
    if (fd.get() < 0) return last_error();
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return last_error();
    if (S_ISDIR(info.st_mode)) return std::unexpected(system_text(EISDIR));
    if (!S_ISREG(info.st_mode)) return std::unexpected(std::string(not_regular));
    return fd;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(const std::filesystem::path& path,
                                                                      std::size_t size_limit) {
    auto fd = open_regular(path, O_RDONLY);
    if (!fd) return std::unexpected(fd.error());
    struct stat info {};
    if (::fstat(fd->get(), &info) != 0) return last_error();
    // A sparse file reports its whole length and would be allocated whole: its size decides first.
    if (info.st_size < 0 || static_cast<std::uintmax_t>(info.st_size) > size_limit)
        return std::unexpected(std::string(too_large));

    // The size is where the reading starts; a file that grows meanwhile is read on, up to the limit.
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        std::uint8_t spare[4096];
        const bool into_spare = filled == bytes.size();
        std::uint8_t* target = into_spare ? spare : bytes.data() + filled;
        const std::size_t room = into_spare ? sizeof spare : bytes.size() - filled;
        const ssize_t got = ::read(fd->get(), target, room);
        if (got < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        if (got == 0) break;
        if (filled + static_cast<std::size_t>(got) > size_limit) return std::unexpected(std::string(too_large));
        if (into_spare) bytes.insert(bytes.end(), spare, spare + got);
        filled += static_cast<std::size_t>(got);
    }
    bytes.resize(filled);
    return bytes;
}

std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                  std::span<const std::uint8_t> bytes) {
    // A pipe without a reader refuses a non-blocking open with "No such device or address"; looking
    // first gives the plainer reason. The check on the open descriptor below is the one that counts.
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode))
        return std::unexpected(std::string(not_regular));
    auto fd = open_regular(path, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!fd) return std::unexpected(fd.error());
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = ::write(fd->get(), bytes.data() + written, bytes.size() - written);
        if (put < 0) {
            if (errno == EINTR) continue;
            return last_error();
        }
        written += static_cast<std::size_t>(put);
    }
    if (fd->release_and_close() != 0) return last_error();
    return {};
}

}  // namespace files
