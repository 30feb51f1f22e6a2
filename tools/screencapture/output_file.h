#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace screencapture {

// Writes the finished file. The caller normally creates PATH beforehand (exclusively, readable by the
// user only), so an existing file is truncated and keeps its mode; a symbolic link is never followed.
// A missing file is created exclusively with mode 0600, and removed again when writing it fails.
[[nodiscard]] std::expected<void, std::string> write_output_file(const std::string& path,
                                                                 std::span<const std::uint8_t> bytes);

}  // namespace screencapture
