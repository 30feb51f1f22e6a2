#pragma once

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace storage {

// The one application folder holding the settings, the device id, the database and the captures.
// It is resolved (and created) afresh on every call; nothing is cached, so a test or a user may
// point XDG_DATA_HOME or HOME elsewhere at any time.
//
// Where: $XDG_DATA_HOME when it is an absolute path, else $HOME/.local/share, else the home
// folder of the user's passwd entry + .local/share; in it "com.quorvix.Quorvix-Vidirir".

// The folder's name from its three parts: spaces in the organisation and application become
// hyphens, and the non-empty parts are joined with dots.
[[nodiscard]] std::string application_folder_name(std::string_view qualifier, std::string_view organisation,
                                                  std::string_view application);

// Both name the same folder; they differ only in their error texts.
[[nodiscard]] std::expected<std::filesystem::path, std::string> get_config_dir();
[[nodiscard]] std::expected<std::filesystem::path, std::string> get_data_dir();

// The "captures" folder inside the data directory, created when missing.
[[nodiscard]] std::expected<std::filesystem::path, std::string> captures_dir_path();
// The same as text for the pages; bytes that are not UTF-8 become U+FFFD.
[[nodiscard]] std::expected<std::string, std::string> get_captures_dir();

}  // namespace storage
