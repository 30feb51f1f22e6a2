#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

// The pages' access to the file system: export a PNG where the user chose, read a file back, and
// list the images below a folder with their sizes.
namespace files {

// One image found by a scan. Field order is the key order of its JSON form.
struct ScannedImage {
    std::string filepath{};
    std::string filename{};
    std::uint32_t width = 0;
    std::uint32_t height = 0;

    friend bool operator==(const ScannedImage&, const ScannedImage&) = default;
};

// Writes the bytes as they come (never decoded), creating missing parent folders.
[[nodiscard]] std::expected<void, std::string> save_capture_to_file(std::span<const std::uint8_t> png_bytes,
                                                                    const std::string& path);

[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::string& filepath);

// How far a folder scan may go. A scan reads every folder at most once (links that lead to a folder
// already read are not followed again), so a tree whose links form a web, or a link to "/", ends;
// past `entry_limit` listed entries it stops with "Too many files in {folder}: a scan reads at most
// {limit} entries". A scan whose `cancelled` flag is raised stops with "Scan of {folder} cancelled".
inline constexpr std::size_t largest_folder_scan = 100'000;

struct ScanBounds {
    std::size_t entry_limit = largest_folder_scan;
    const std::atomic<bool>* cancelled = nullptr;
};

// Every file below the folder whose extension names an image format, depth first in listing order,
// with the size its header gives when read as that format. Unreadable folders and files, and files
// whose header does not fit their name, are left out without a word.
[[nodiscard]] std::expected<std::vector<ScannedImage>, std::string> scan_folder(const std::string& folder_path,
                                                                                const ScanBounds& bounds = {});

// Adds the candidate image files below `folder` to `found`, within the bounds (the error texts above
// name `shown_as`). Links to folders are followed, but no folder is read twice.
[[nodiscard]] std::expected<void, std::string> walk_dir_recursive(const std::filesystem::path& folder,
                                                                  std::vector<std::filesystem::path>& found,
                                                                  const ScanBounds& bounds = {},
                                                                  std::string_view shown_as = {});

}  // namespace files
