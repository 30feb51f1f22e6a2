/*
 * Builds two resolvers that each own their path and error prefix; the disk is touched only when
 * one is called.
 */
#include <system_error>

#include "db/folders.h"

namespace db {

Folders folders_at(std::filesystem::path data_dir) {
    auto make = [](std::filesystem::path path, std::string prefix) {
        return [path = std::move(path),
                prefix = std::move(prefix)]() -> std::expected<std::filesystem::path, std::string> {
            std::error_code ec;
            // A folder that already exists is no error here, so a resolver can be called again and
            // again.
            std::filesystem::create_directories(path, ec);
            if (ec) return std::unexpected(prefix + ec.message());
            return path;
        };
    };
    auto captures = data_dir / "captures";
    return Folders{
        .data_dir = make(data_dir, "Failed to create data dir: "),
        .captures_dir = make(std::move(captures), "Failed to create captures dir: "),
    };
}

}  // namespace db
