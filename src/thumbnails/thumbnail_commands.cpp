#include "thumbnails/thumbnail_commands.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

#include "bridge/serial_queue.h"
#include "files/files.h"
#include "thumbnails/thumbnail_cache.h"

namespace {

// The benchmarks compare the cards' pictures with the way they were before the thumbnail cache:
// with QUORVIX_THUMBNAILS=off, get_thumbnail answers the whole file (the page decodes and scales it)
// and new captures get no thumbnails.
bool cache_enabled() {
    static const bool enabled = [] {
        const char* setting = std::getenv("QUORVIX_THUMBNAILS");
        return setting == nullptr || std::string_view{setting} != "off";
    }();
    return enabled;
}

// The thread that makes a new capture's thumbnails gives way to the rest of the machine (the lowest
// share of a busy core, never none): the capture's road, the editor decoding and showing it, goes
// first; the thumbnail is not needed until the dashboard or the home panel is opened, and when it is
// asked for sooner, get_thumbnail makes it itself.
void yield_to_everything_else() {
    thread_local bool lowered = false;
    if (lowered) return;
    // On Linux a thread's nice value is its own.
    (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19);
    lowered = true;
}

}  // namespace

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
            auto bytes = cache_enabled() ? thumbnails::thumbnail_for(*filepath, size, thumbnails::default_cache())
                                         : files::read_file_bytes(*filepath);
            if (!bytes) return std::unexpected(bytes.error());
            return CommandResult::bytes(std::move(*bytes));
        },
        thumbnails_lane);
}

}  // namespace bridge

namespace thumbnails {

void make_thumbnails_soon(std::filesystem::path file, std::vector<std::uint8_t> content) {
    if (!cache_enabled()) return;
    static bridge::SerialQueue worker;
    worker.post([file = std::move(file), content = std::move(content)] {
        yield_to_everything_else();
        (void)make_thumbnails(file, content, default_cache());
    });
}

}  // namespace thumbnails
