#pragma once

#include <cstddef>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace storage {

// Replaces the file's whole content so that a crash leaves either the old or the new content,
// never a mix: the text goes to a new file in the same folder, is flushed to the disk, and is
// renamed over the target. The error is the system's description.
[[nodiscard]] std::expected<void, std::string> write_file_atomically(const std::filesystem::path& path,
                                                                     std::string_view content);

// The whole of a regular file of at most `size_limit` bytes as UTF-8 text. The error is the
// system's description, "not a regular file" (a pipe or a device is never opened for long),
// "file too large", or "stream did not contain valid UTF-8".
[[nodiscard]] std::expected<std::string, std::string> read_text_file(const std::filesystem::path& path,
                                                                     std::size_t size_limit);

// Whether the file exists: true when the file system can describe it, false when there is no
// such file, and the system's description when it cannot tell (the file may well be there).
[[nodiscard]] std::expected<bool, std::string> file_exists(const std::filesystem::path& path);

// Whether `name` is one that `write_file_atomically` gives its temporary file for `target_name`
// ("settings.json.tmp-{16 hex digits}"), so that what a stopped program left can be recognised.
[[nodiscard]] bool is_temporary_sibling_name(std::string_view name, std::string_view target_name);

}  // namespace storage
