/*
 * Derives where a file's thumbnail lives in the shared cache. A path is escaped into a URI, the
 * URI's MD5 becomes the file name, and the size or the failure folder picks the directory. The
 * functions only build strings and paths; nothing here creates or reads a file.
 */
#include "thumbnails/thumbnail_names.h"

#include <cstdlib>
#include <string_view>

#include "thumbnails/md5.h"

namespace thumbnails {

std::uint32_t edge_of(ThumbnailSize size) {
    return size == ThumbnailSize::large ? 256 : 128;
}

const char* folder_of(ThumbnailSize size) {
    return size == ThumbnailSize::large ? "large" : "normal";
}

std::string file_uri(const std::filesystem::path& absolute_path) {
    static constexpr std::string_view kept = "!$&'()*+,-./:=@_~";
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char raw : absolute_path.native()) {
        // The unsigned value keeps the hex lookups in range: where char is signed, a byte such as
        // 0xC3 would be negative and its shift would index before the table. Here 0xC3 gives 12
        // and 3, so "%C3".
        const auto byte = static_cast<unsigned char>(raw);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || kept.find(raw) != std::string_view::npos;
        if (plain) {
            uri.push_back(raw);
        } else {
            uri.push_back('%');
            uri.push_back(hex[byte >> 4]);
            uri.push_back(hex[byte & 0xf]);
        }
    }
    return uri;
}

ThumbnailCache default_cache() {
    const char* cache_home = std::getenv("XDG_CACHE_HOME");
    // An empty value fails this test too, since its first character is the terminator.
    if (cache_home != nullptr && cache_home[0] == '/')
        return {.root = std::filesystem::path(cache_home) / "thumbnails"};
    const char* home = std::getenv("HOME");
    return {.root = std::filesystem::path(home != nullptr ? home : "/") / ".cache" / "thumbnails"};
}

std::filesystem::path thumbnail_path(const ThumbnailCache& cache, const std::string& uri, ThumbnailSize size) {
    return cache.root / folder_of(size) / (md5_hex(uri) + ".png");
}

std::filesystem::path failure_path(const ThumbnailCache& cache, const std::string& uri) {
    return cache.root / "fail" / cache.program / (md5_hex(uri) + ".png");
}

}  // namespace thumbnails
