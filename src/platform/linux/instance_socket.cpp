/*
 * Picks a per-user folder, turns it into a socket address, and supplies the error text and poll
 * timeouts that both ends of the channel use.
 */
#include "instance_socket.h"

#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace platform::linux_desktop::instance_socket {

std::string system_error(std::string_view what) {
    // Reads errno, so call it before anything else can overwrite it.
    return std::string{what} + ": " + std::strerror(errno);
}

std::expected<std::string, std::string> runtime_folder() {
    if (const char* runtime = g_getenv("XDG_RUNTIME_DIR"); runtime && g_path_is_absolute(runtime))
        return std::string{runtime};
    std::string folder = "/tmp/quorvix-vidirir-" + std::to_string(getuid());
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return std::unexpected(system_error("cannot create " + folder));
    struct stat info {};
    // An existing folder passes the mkdir step, so it is checked here; lstat does not follow a
    // link, and a mode such as 0755 fails on 0055.
    if (lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != getuid() ||
        (info.st_mode & 077) != 0) {
        return std::unexpected(folder + " is not a private folder of this user");
    }
    return folder;
}

std::expected<sockaddr_un, std::string> socket_address(const std::string& folder) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = folder + "/" + socket_name;
    // Equal size is refused too, because the terminating null copied below needs one more byte.
    if (path.size() >= sizeof address.sun_path) return std::unexpected("the socket path is too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

std::string error_line(std::string_view reason) {
    std::string line{error_prefix};
    line += reason;
    std::replace(line.begin(), line.end(), '\n', ' ');
    line += '\n';
    return line;
}

int milliseconds_until(std::chrono::steady_clock::time_point deadline) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // A passed deadline gives 0, since a negative timeout would make poll() wait forever.
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

}  // namespace platform::linux_desktop::instance_socket
