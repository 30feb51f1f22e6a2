#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

namespace files {

// Whole-file reads and writes that report the system's own error, for the stores' error texts.
// A write creates the file or replaces its whole content.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::error_code> read_whole_file(
    const std::filesystem::path& path);
[[nodiscard]] std::expected<void, std::error_code> write_whole_file(const std::filesystem::path& path,
                                                                    std::span<const std::uint8_t> bytes);

}  // namespace files
