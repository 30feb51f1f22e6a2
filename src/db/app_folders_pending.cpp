#include "db/folders.h"

namespace db {

// FIXME: resolve through the storage module once it lands; until then the program's stores report
// that the application folder is not available instead of guessing its place.
Folders app_folders()
{
    auto unavailable = []() -> std::expected<std::filesystem::path, std::string> {
        return std::unexpected(std::string("Could not determine data directory"));
    };
    return Folders{.data_dir = unavailable, .captures_dir = unavailable};
}

}  // namespace db
