/*
 * Lists the images below a folder in two passes: a walk collects files whose names carry an image
 * extension, then each candidate's header is read for its size. Walk holds the state shared by all
 * levels of the recursion, and its first reason to stop ends the whole walk. Both passes watch the
 * cancellation flag, and a stopped scan returns an error and no partial list.
 */
#include <dirent.h>
#include <sys/stat.h>

#include <set>
#include <utility>

#include "files/files.h"
#include "files/image_header.h"
#include "files/user_path.h"
#include "image/image_size.h"
#include "json/utf8.h"

namespace files {

namespace {

// The extension after the name's last dot; a name made of a leading dot and a word has none.
std::optional<std::string_view> extension_of(std::string_view name) {
    const auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    // "a.b.png" gives "png"; a name ending in a dot gives an empty extension, which is not the
    // same as none.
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
    // stat follows links, so a link to a folder counts as a folder. A dangling link fails here and
    // is then treated as a file, to be dropped later when it cannot be opened.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Owns the open directory stream, so every early return in the walk closes it. Copying is ruled
// out because two owners would close it twice.
class Listing {
public:
    explicit Listing(const std::filesystem::path& folder) : m_dir(::opendir(folder.c_str())) {}
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;
    ~Listing() {
        if (m_dir) ::closedir(m_dir);
    }
    [[nodiscard]] DIR* get() const { return m_dir; }

private:
    DIR* m_dir;
};

// One walk: the folders read so far (by device and inode, so every way of reaching a folder counts
// as one), the entries listed so far, and the first reason to stop.
class Walk {
public:
    Walk(const ScanBounds& bounds, std::string_view shown_as) : m_bounds(bounds), m_shown_as(shown_as) {}

    void folder(const std::filesystem::path& path, std::vector<std::filesystem::path>& found) {
        if (m_stop) return;
        // Stays open while the folders below are walked, so the walk holds one open stream for
        // each level of depth.
        const Listing listing(path);
        if (!listing.get()) return;
        struct stat info {};
        // Asks the open stream and not the path, so the identity recorded is that of the folder
        // actually being listed.
        if (::fstat(::dirfd(listing.get()), &info) != 0) return;
        // Recorded before its entries are read, so a link inside the folder that leads back to it,
        // or to a parent, ends here at once.
        if (!m_read.emplace(info.st_dev, info.st_ino).second) return;

        while (const dirent* entry = ::readdir(listing.get())) {
            const std::string_view name(entry->d_name);
            if (name == "." || name == "..") continue;
            // Comes before the entry is sorted, so folders and files that are no images count
            // towards the limit too.
            if (should_stop()) return;
            auto entry_path = path / name;
            if (is_folder(entry_path, *entry))
                folder(entry_path, found);
            else if (image_format_of(name))
                found.push_back(std::move(entry_path));
            if (m_stop) return;
        }
    }

    [[nodiscard]] std::expected<void, std::string> outcome() const {
        if (m_stop) return std::unexpected(*m_stop);
        return {};
    }

private:
    bool should_stop() {
        if (m_stop) return true;
        // Relaxed order is enough, as the flag only says stop and no other data is read on the
        // strength of it.
        if (m_bounds.cancelled && m_bounds.cancelled->load(std::memory_order_relaxed)) {
            // Counts first, then compares: with a limit of 2 the first two entries pass and the
            // third stops the walk.
            m_stop = "Scan of " + std::string(m_shown_as) + " cancelled";
        } else if (++m_entries > m_bounds.entry_limit) {
            m_stop = "Too many files in " + std::string(m_shown_as) + ": a scan reads at most " +
                     std::to_string(m_bounds.entry_limit) + " entries";
        }
        return m_stop.has_value();
    }

    // A reference and a view, not copies: what they refer to must outlive the walk.
    const ScanBounds& m_bounds;
    std::string_view m_shown_as;
    std::set<std::pair<dev_t, ino_t>> m_read;
    std::size_t m_entries = 0;
    std::optional<std::string> m_stop;
};

}  // namespace

// On a stop, `found` keeps the paths added so far; scan_folder discards them by returning only the
// error.
std::expected<void, std::string> walk_dir_recursive(const std::filesystem::path& folder,
                                                    std::vector<std::filesystem::path>& found, const ScanBounds& bounds,
                                                    std::string_view shown_as) {
    // A named string, because Walk keeps only a view of it.
    const std::string shown = shown_as.empty() ? folder.string() : std::string(shown_as);
    Walk walk(bounds, shown);
    walk.folder(folder, found);
    return walk.outcome();
}

std::expected<std::vector<ScannedImage>, std::string> scan_folder(const std::string& folder_path,
                                                                  const ScanBounds& bounds) {
    struct stat info {};
    // Checked before the walk, which skips a folder it cannot open without an error and would turn
    // a wrong path into an empty list.
    if (unusable_path_reason(folder_path) || ::stat(folder_path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
        return std::unexpected("Not a directory: " + folder_path);

    std::vector<std::filesystem::path> candidates;
    if (auto walked = walk_dir_recursive(folder_path, candidates, bounds, folder_path); !walked)
        return std::unexpected(walked.error());

    std::vector<ScannedImage> images;
    images.reserve(candidates.size());
    for (const auto& path : candidates) {
        if (bounds.cancelled && bounds.cancelled->load(std::memory_order_relaxed))
            return std::unexpected("Scan of " + folder_path + " cancelled");
        const std::string name = path.filename().string();
        const auto format = image_format_of(name);
        const auto size = format ? read_image_header(path, *format) : std::nullopt;
        // Covers files that cannot be read as well as those whose content does not fit their
        // extension.
        if (!size) continue;
        // Only the extension was checked for valid UTF-8, so the rest of the path may hold other
        // bytes. The header is read through the raw path, and only the reported strings are
        // converted.
        images.push_back(ScannedImage{.filepath = json::utf8_lossy(path.string()),
                                      .filename = json::utf8_lossy(name),
                                      .width = size->width,
                                      .height = size->height});
    }
    return images;
}

}  // namespace files
