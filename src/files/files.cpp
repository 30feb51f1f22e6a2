/*
 * Saves and reads whole files for paths given as text: the text is checked first, the file work is
 * left to write_whole_file and read_whole_file, and each failure gets a prefix naming the
 * operation.
 */
#include "files/files.h"

#include <system_error>

#include "files/file_io.h"
#include "files/user_path.h"

namespace files {

std::expected<void, std::string> save_capture_to_file(std::span<const std::uint8_t> png_bytes,
                                                      const std::string& path) {
    if (auto unusable = unusable_path_reason(path)) return std::unexpected("Failed to save file: " + *unusable);
    const std::filesystem::path target(path);
    if (target.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(target.parent_path(), ec);
        // Parents that already exist are no error; a plain file in the place of a parent is, and
        // ends the save before the target is opened.
        if (ec) return std::unexpected("Failed to create directory: " + ec.message());
    }
    if (auto written = write_whole_file(target, png_bytes); !written)
        return std::unexpected("Failed to save file: " + written.error());
    return {};
}

std::expected<std::vector<std::uint8_t>, std::string> read_file_bytes(const std::string& filepath) {
    const auto failure = [&](const std::string& reason) {
        return std::unexpected("Failed to read file " + filepath + ": " + reason);
    };
    if (auto unusable = unusable_path_reason(filepath)) return failure(*unusable);
    auto bytes = read_whole_file(filepath, largest_byte_result);
    if (!bytes) return failure(bytes.error());
    // Moves the vector out of the result; returning `*bytes` alone would copy the whole file.
    return std::move(*bytes);
}

}  // namespace files
