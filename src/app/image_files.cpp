#include "image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "image/image_size.h"

namespace app {
namespace {

namespace fs = std::filesystem;

// Reads the first bytes without ever waiting: a FIFO or a device named on the command line must not
// hold the program up, and only regular files are images.
std::expected<void, std::string> check_image_file(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return std::unexpected("cannot open " + path + ": " + std::strerror(errno));
    struct stat info {};
    std::array<std::uint8_t, 32> head{};
    ssize_t got = -1;
    bool regular = fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
    if (regular) got = read(fd, head.data(), head.size());
    close(fd);
    if (!regular) return std::unexpected(path + " is not a regular file");
    if (got < 0) return std::unexpected("cannot read " + path + ": " + std::strerror(errno));
    if (!image::sniff_format(std::span{head.data(), static_cast<std::size_t>(got)}))
        return std::unexpected(path + " is not an image (PNG, JPEG, GIF, WebP or BMP)");
    return {};
}

}  // namespace

std::expected<std::vector<std::string>, std::string> resolve_image_files(const std::vector<std::string>& files,
                                                                         const std::string& working_directory) {
    std::vector<std::string> resolved;
    for (const std::string& file : files) {
        if (file.empty() || file.find('\0') != std::string::npos)
            return std::unexpected("not a file name: the name is empty or holds a NUL character");
        fs::path path{file};
        if (path.is_relative()) {
            fs::path folder{working_directory};
            if (!folder.is_absolute()) return std::unexpected("cannot find " + file + ": no working folder was given");
            path = folder / path;
        }
        // The kernel resolves the name as given (".." after a link goes where the link leads); the
        // history then keeps the plain path of what was opened.
        std::string absolute = path.string();
        if (auto checked = check_image_file(absolute); !checked) return std::unexpected(checked.error());
        std::error_code error;
        fs::path plain = fs::canonical(path, error);
        resolved.push_back(error ? absolute : plain.string());
    }
    return resolved;
}

}  // namespace app
