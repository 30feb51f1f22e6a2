/*
 * Replaces files in one step and reads text files whole. A write fills a temporary file beside the
 * target, syncs and closes it, and only then renames it over the target, so a reader finds the old
 * content or the new but no mixture. Failures up to the rename remove the temporary file and
 * return the system's error text. is_temporary_sibling_name recognises the names temporary_sibling
 * makes, so the two must change together.
 */
#include "storage/file_io.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "files/file_io.h"
#include "json/utf8.h"

namespace storage {

namespace {

std::string system_error_text(int error) {
    return std::error_code(error, std::system_category()).message();
}

// Owns one descriptor and closes it on every return path. It cannot be copied, since two owners
// would close the same number twice.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    [[nodiscard]] int get() const { return m_fd; }
    // Closes now, so that an error of close itself (a delayed write error) is seen.
    int close() {
        const int result = ::close(m_fd);
        // Cleared even when close fails, because Linux has released the number by then and the
        // destructor could close a file opened since.
        m_fd = -1;
        return result;
    }

private:
    int m_fd;
};

// A name no other writer picks: the target's name, a dot and random hex.
std::filesystem::path temporary_sibling(const std::filesystem::path& path) {
    std::array<unsigned char, 8> random{};
    // Without random bytes the suffix is sixteen zeros; O_EXCL in the caller still keeps two
    // writers from sharing a file.
    if (getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) random.fill(0);
    std::string suffix = ".tmp-";
    constexpr std::string_view hex = "0123456789abcdef";
    for (unsigned char b : random) {
        suffix += hex[b >> 4];
        suffix += hex[b & 0xF];
    }
    std::filesystem::path temporary = path;
    // += extends the file name without adding a separator, so the file stays in the target's
    // folder and the rename within one file system.
    temporary += suffix;
    return temporary;
}

// write may take only part of the content, so the rest is offered again until none is left. On
// false, errno still holds the reason for the caller.
bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        const ssize_t written = ::write(fd, content.data(), content.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        content.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Makes the rename itself durable; a failure here does not undo a completed write.
void sync_folder(const std::filesystem::path& folder) {
    // A bare file name has an empty parent path, which stands for the current folder.
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path, std::string_view content) {
    std::filesystem::path temporary;
    int fd = -1;
    // Each attempt picks a new name. Only a name already taken is worth another try; other errors
    // return at once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = temporary_sibling(path);
        // 0666 less the umask: the same mode a plain write would give a new file.
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) return std::unexpected(system_error_text(errno));
    }
    if (fd < 0) return std::unexpected(system_error_text(EEXIST));
    FileDescriptor file(fd);
    // The error comes in by value, so errno is read before unlink can change it. The descriptor
    // may still be open here; its destructor closes it.
    const auto give_up = [&](int error) -> std::expected<void, std::string> {
        ::unlink(temporary.c_str());
        return std::unexpected(system_error_text(error));
    };
    // The content must reach the disk before the rename, or a crash could leave the target's name
    // on an incomplete file.
    if (!write_all(file.get(), content) || ::fsync(file.get()) != 0) return give_up(errno);
    if (file.close() != 0) return give_up(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return give_up(errno);
    sync_folder(path.parent_path());
    return {};
}

std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path, std::size_t size_limit) {
    auto bytes = files::read_whole_file(path, size_limit);
    if (!bytes) return std::unexpected(bytes.error());
    std::string content(bytes->begin(), bytes->end());
    // One invalid sequence refuses the whole file; nothing is replaced or cut out.
    if (!json::is_valid_utf8(content)) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    return content;
}

std::expected<bool, std::string> file_exists(const std::filesystem::path& path) {
    // stat follows links, so a link to nothing counts as absent. True says only that something is
    // there, and a folder counts too.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) return true;
    if (errno == ENOENT) return false;
    return std::unexpected(system_error_text(errno));
}

bool is_temporary_sibling_name(std::string_view name, std::string_view target_name) {
    constexpr std::string_view marker = ".tmp-";
    // 16 is two hex digits for each of the 8 random bytes. For "device_id" the full name has 9 + 5
    // + 16 = 30 characters, and the exact length rules out anything after the digits.
    if (!name.starts_with(target_name) || name.size() != target_name.size() + marker.size() + 16) return false;
    name.remove_prefix(target_name.size());
    if (!name.starts_with(marker)) return false;
    name.remove_prefix(marker.size());
    return name.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

}  // namespace storage
