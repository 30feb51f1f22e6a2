#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace files {

// The largest file the bridge hands to a page in one piece: far above any real picture (an
// uncompressed 8K screenshot is about 130 MiB), far below what would exhaust the program's memory.
inline constexpr std::size_t largest_byte_result = std::size_t{512} << 20;

// Whole-file reads and writes of regular files only, for the stores' error texts. Neither ever
// waits on the other end of a pipe or a device: the file is opened without blocking and its kind
// is checked on the open descriptor. Errors are the system's description, "not a regular file",
// or "file too large" for a read of more than `size_limit` bytes (checked before anything is read,
// and again while reading a file that grows).
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read_whole_file(
    const std::filesystem::path& path, std::size_t size_limit = largest_byte_result);

// Creates the file or replaces its whole content.
[[nodiscard]] std::expected<void, std::string> write_whole_file(const std::filesystem::path& path,
                                                                std::span<const std::uint8_t> bytes);

}  // namespace files
