#include "thumbnails/thumbnail_commands.h"

#include "bridge/serial_queue.h"
#include "thumbnails/thumbnail_cache.h"

namespace bridge {

void register_thumbnail_commands(CommandTable& table) {
    table.add(
        "get_thumbnail",
        [](const Args& args) -> std::expected<CommandResult, std::string> {
            auto filepath = args.string("filepath");
            if (!filepath) return std::unexpected(filepath.error());
            auto size_name = args.optional_string("size");
            if (!size_name) return std::unexpected(size_name.error());
            auto size = thumbnails::ThumbnailSize::large;
            if (*size_name && **size_name == "normal") {
                size = thumbnails::ThumbnailSize::normal;
            } else if (*size_name && **size_name != "large") {
                return std::unexpected(
                    "invalid args `size` for command `get_thumbnail`: expected \"normal\" or \"large\"");
            }
            auto bytes = thumbnails::thumbnail_for(*filepath, size, thumbnails::default_cache());
            if (!bytes) return std::unexpected(bytes.error());
            return CommandResult::bytes(std::move(*bytes));
        },
        thumbnails_lane);
}

}  // namespace bridge

namespace thumbnails {

void make_thumbnails_soon(std::filesystem::path file, std::vector<std::uint8_t> content) {
    static bridge::SerialQueue worker;
    worker.post([file = std::move(file), content = std::move(content)] {
        (void)make_thumbnails(file, content, default_cache());
    });
}

}  // namespace thumbnails
