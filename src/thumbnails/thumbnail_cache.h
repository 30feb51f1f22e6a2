#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "thumbnails/thumbnail_names.h"

// Thumbnails of image files in the desktop's shared cache. A thumbnail names the file it shows
// ("Thumb::URI") and the file's modification time when it was made ("Thumb::MTime"); it stands only
// while that time still matches, so a changed file gets a new one. Files that cannot be read as
// images are recorded under "fail" and not tried again until they change. Every file is written to a
// temporary name first and renamed into place, readable by the user alone, so a reader (ours or
// another program's) never sees half a thumbnail.
namespace thumbnails {

// The thumbnail's PNG bytes: the one in the cache when it is still valid, whoever made it, else one
// made now from the file. Errors: "Failed to read image: " + the system's text when the file cannot be
// opened, "Failed to decode image: " + the codec's text (recorded so that the next call answers
// "Image cannot be thumbnailed: " + the path without reading the file again), "Failed to write
// thumbnail: " + the system's text.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> thumbnail_for(const std::filesystem::path& file,
                                                                                  ThumbnailSize size,
                                                                                  const ThumbnailCache& cache);

// Makes both sizes of the thumbnail of `file` from its content already in memory (a capture just
// written), so the first view needs no read of the file.
[[nodiscard]] std::expected<void, std::string> make_thumbnails(const std::filesystem::path& file,
                                                               std::span<const std::uint8_t> content,
                                                               const ThumbnailCache& cache);

// Removes the thumbnails and the failure record of the file, whatever their state.
void remove_thumbnails(const std::filesystem::path& file, const ThumbnailCache& cache);

}  // namespace thumbnails
