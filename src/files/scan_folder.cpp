#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <utility>

#include "files/files.h"
#include "files/image_header.h"
#include "image/image_size.h"
#include "json/utf8.h"

namespace files {

namespace {

struct FolderIdentity {
    dev_t device;
    ino_t inode;
    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// The extension after the name's last dot; a name made of a leading dot and a word has none.
std::optional<std::string_view> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<image::ImageFormat> image_format_of(std::string_view name) {
    const auto extension = extension_of(name);
    if (!extension || !json::is_valid_utf8(*extension)) return std::nullopt;
    return image::format_from_extension(*extension);
}

bool is_folder(const std::filesystem::path& path, const dirent& entry) {
    // The listing's own type spares a stat call for plain files; links and unknown types are resolved.
    if (entry.d_type == DT_DIR) return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) return false;
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void walk(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found,
          std::vector<FolderIdentity>& walking) {
    DIR* listing = ::opendir(folder.c_str());
    if (!listing) return;
    struct stat info {};
    if (::fstat(::dirfd(listing), &info) != 0) {
        ::closedir(listing);
        return;
    }
    const FolderIdentity identity{info.st_dev, info.st_ino};
    if (std::find(walking.begin(), walking.end(), identity) != walking.end()) {
        ::closedir(listing);
        return;
    }
    walking.push_back(identity);

    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        auto path = folder / name;
        if (is_folder(path, *entry))
            walk(path, found, walking);
        else if (image_format_of(name))
            found.push_back(std::move(path));
    }
    walking.pop_back();
    ::closedir(listing);
}

}  // namespace

void walk_dir_recursive(const std::filesystem::path& folder, std::vector<std::filesystem::path>& found) {
    std::vector<FolderIdentity> walking;
    walk(folder, found, walking);
}

std::expected<std::vector<ScannedImage>, std::string> scan_folder(const std::string& folder_path) {
    struct stat info {};
    if (::stat(folder_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::unexpected("Not a directory: " + folder_path);

    std::vector<std::filesystem::path> candidates;
    walk_dir_recursive(folder_path, candidates);

    std::vector<ScannedImage> images;
    images.reserve(candidates.size());
    for (const auto& path : candidates) {
        const std::string name = path.filename().string();
        const auto format = image_format_of(name);
        const auto size = format ? read_image_header(path, *format) : std::nullopt;
        if (!size) continue;
        images.push_back(ScannedImage{.filepath = json::utf8_lossy(path.string()),
                                      .filename = json::utf8_lossy(name),
                                      .width = size->width,
                                      .height = size->height});
    }
    return images;
}

}  // namespace files
