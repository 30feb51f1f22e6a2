/*
 * Finds the one per-user application folder and creates it on demand. data_home picks the base
 * from the environment or, failing that, the passwd entry; application_dir appends the
 * application's folder name and makes the directories. The public getters add their own error
 * wording on top, and the captures functions build on get_data_dir, so a failure there reaches
 * their callers unchanged.
 */
#include "storage/locations.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <system_error>
#include <vector>

#include "json/utf8.h"

namespace storage {

namespace {

std::optional<std::filesystem::path> passwd_home() {
    // sysconf gives -1 when the system names no limit, and 16384 bytes are used then.
    long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and leaves found null, so both are
    // checked. The strings in entry point into buffer, so the path is copied out before buffer
    // goes.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_dir ||
        found->pw_dir[0] == '\0')
        return std::nullopt;
    return std::filesystem::path(found->pw_dir);
}

// The folder that holds every application's data folder.
std::optional<std::filesystem::path> data_home() {
    // An empty value fails the same test as a relative one, because its first character is the
    // terminator.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') return std::filesystem::path(xdg);
    if (const char* home = std::getenv("HOME"); home && home[0] != '\0')
        return std::filesystem::path(home) / ".local" / "share";
    if (auto home = passwd_home()) return *home / ".local" / "share";
    return std::nullopt;
}

std::expected<std::filesystem::path, std::string> application_dir(std::string_view unknown_error,
                                                                  std::string_view create_prefix) {
    const auto base = data_home();
    if (!base) return std::unexpected(std::string(unknown_error));
    const std::filesystem::path folder = *base / application_folder_name("com", "quorvix", "Quorvix Vidirir");
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder that already exists is no error, so ec decides and the returned bool is ignored.
    if (ec) return std::unexpected(std::string(create_prefix) + ec.message());
    return folder;
}

}  // namespace

std::string application_folder_name(std::string_view qualifier, std::string_view organisation,
                                    std::string_view application) {
    std::string name(qualifier);
    for (std::string_view part : {organisation, application}) {
        if (part.empty()) continue;
        // The dot is added only after earlier text, so an empty qualifier leaves no leading dot.
        if (!name.empty()) name += '.';
        for (char c : part) name += c == ' ' ? '-' : c;
    }
    return name;
}

std::expected<std::filesystem::path, std::string> get_config_dir() {
    return application_dir("Could not determine config directory", "Failed to create config dir: ");
}

std::expected<std::filesystem::path, std::string> get_data_dir() {
    return application_dir("Could not determine data directory", "Failed to create data dir: ");
}

std::expected<std::filesystem::path, std::string> captures_dir_path() {
    auto data_dir = get_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    const std::filesystem::path captures = *data_dir / "captures";
    std::error_code ec;
    std::filesystem::create_directories(captures, ec);
    if (ec) return std::unexpected("Failed to create captures dir: " + ec.message());
    return captures;
}

std::expected<std::string, std::string> get_captures_dir() {
    auto captures = captures_dir_path();
    if (!captures) return std::unexpected(captures.error());
    return json::utf8_lossy(captures->native());
}

}  // namespace storage
