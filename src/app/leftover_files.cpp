/*
 * Finds and deletes temporary files that an interrupted run left behind. One function pairs each
 * folder with a test on the bare file name, and the other walks those folders and applies the
 * checks on type, owner and age. Folders that cannot be opened and files that cannot be removed
 * are passed over, so the count covers real removals.
 */
#include "app/leftover_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>

#include "history/staged_file.h"
#include "storage/file_io.h"
#include "storage/locations.h"

namespace app {

namespace {

// The screen grabs of the capture commands: "quorvix_" + milliseconds since 1970 + ".png".
bool is_screen_grab_name(std::string_view name) {
    constexpr std::string_view prefix = "quorvix_";
    constexpr std::string_view suffix = ".png";
    // Prefix and suffix take 8 and 4 characters, so a matching name of exactly 12 is
    // "quorvix_.png", which has no digits and is refused.
    if (!name.starts_with(prefix) || !name.ends_with(suffix) || name.size() == prefix.size() + suffix.size())
        return false;
    const auto digits = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    return digits.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::vector<LeftoverPlace> program_leftover_places() {
    std::vector<LeftoverPlace> places{{"/tmp", is_screen_grab_name}};
    if (auto data_dir = storage::get_data_dir()) {
        places.push_back({*data_dir, [](std::string_view name) {
                              return storage::is_temporary_sibling_name(name, "settings.json") ||
                                     storage::is_temporary_sibling_name(name, "device_id");
                          }});
        places.push_back({*data_dir / "captures", history::is_staged_file_name});
    }
    return places;
}

std::size_t remove_leftover_files(const std::vector<LeftoverPlace>& places, std::chrono::system_clock::time_point now,
                                  std::chrono::seconds min_age) {
    // A file changed exactly at the limit goes: with now at 1000 and a minimum age of 60, a time
    // of 940 is removed and 941 is kept.
    const auto newest_kept = std::chrono::system_clock::to_time_t(now - min_age);
    std::size_t removed = 0;
    for (const auto& place : places) {
        const std::unique_ptr<DIR, int (*)(DIR*)> listing(::opendir(place.folder.c_str()), ::closedir);
        if (!listing) continue;
        // The descriptor belongs to the listing and is closed with it. Looking up and deleting
        // through it keeps both steps in the folder that was opened, even if its path is renamed
        // meanwhile.
        const int folder_fd = ::dirfd(listing.get());
        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string_view name(entry->d_name);
            if (!place.is_leftover(name)) continue;
            // /tmp is shared with every user: only our own plain files, looked at without following links.
            struct stat info {};
            if (::fstatat(folder_fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (!S_ISREG(info.st_mode) || info.st_uid != ::getuid() || info.st_mtime > newest_kept) continue;
            if (::unlinkat(folder_fd, entry->d_name, 0) == 0) ++removed;
        }
    }
    return removed;
}

}  // namespace app
