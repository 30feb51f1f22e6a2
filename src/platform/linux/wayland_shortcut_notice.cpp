/*
 * Creating an empty file exclusively is both the check and the record, so no gap lies between
 * them.
 */
#include "wayland_shortcut_notice.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform::linux_desktop {

void tell_once(const std::filesystem::path& folder, const std::function<void()>& tell) {
    const std::filesystem::path record = folder / shortcut_notice_file_name;
    const int fd = open(record.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Only an existing record silences the notice; other open errors still tell.
    if (fd < 0 && errno == EEXIST) return;
    if (fd >= 0) close(fd);
    tell();
}

}  // namespace platform::linux_desktop
