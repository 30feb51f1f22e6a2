#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "bridge/command_table.h"

namespace bridge {

// The lane of the thumbnail commands: making a thumbnail decodes a whole image, which must hold up
// neither the main loop nor the history's listings.
inline constexpr std::string_view thumbnails_lane = "thumbnails";

// get_thumbnail {filepath, size: "normal" | "large" (the default)}: the PNG bytes of the file's
// thumbnail from the desktop's shared cache, made now when the cache has none that is still valid.
void register_thumbnail_commands(CommandTable& table);

}  // namespace bridge

namespace thumbnails {

// Makes the thumbnails of a capture just written, from its bytes, on a worker thread of its own, so
// that the capture's road does not wait for them. Failures are dropped: the first view makes them.
void make_thumbnails_soon(std::filesystem::path file, std::vector<std::uint8_t> content);

}  // namespace thumbnails
