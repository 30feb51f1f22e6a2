#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

// Where the desktop's shared thumbnail cache keeps the thumbnail of a file. File managers and image
// viewers look in the same places, so a thumbnail one program makes serves all of them.
namespace thumbnails {

// "normal" thumbnails fit in 128 x 128 pixels, "large" ones in 256 x 256.
enum class ThumbnailSize { normal, large };

[[nodiscard]] std::uint32_t edge_of(ThumbnailSize size);
[[nodiscard]] const char* folder_of(ThumbnailSize size);

// The "file://" address of an absolute path, escaped the way GLib escapes it (so that the names we
// compute match those other programs compute): bytes other than letters, digits and
// "!$&'()*+,-./:=@_~" become "%XX" with upper-case hex digits.
[[nodiscard]] std::string file_uri(const std::filesystem::path& absolute_path);

// The cache: the "thumbnails" folder and the name of this program's folder under "fail".
struct ThumbnailCache {
    std::filesystem::path root;
    std::string program = "quorvix-vidirir-0.2.2";
};

// "$XDG_CACHE_HOME/thumbnails", or "~/.cache/thumbnails" when that variable is unset or not absolute.
[[nodiscard]] ThumbnailCache default_cache();

// "{root}/{normal|large}/{md5 of the uri}.png".
[[nodiscard]] std::filesystem::path thumbnail_path(const ThumbnailCache& cache, const std::string& uri,
                                                   ThumbnailSize size);
// "{root}/fail/{program}/{md5 of the uri}.png": the record that the file could not be read.
[[nodiscard]] std::filesystem::path failure_path(const ThumbnailCache& cache, const std::string& uri);

}  // namespace thumbnails
