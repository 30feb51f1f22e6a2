/*
 * Serves thumbnails from a folder of tagged PNG files and makes those that are absent or out of
 * date. A request first describes the file on disk, then looks for a cached picture whose texts
 * match that description, then for a matching failure record, and only after that reads, decodes,
 * shrinks, encodes and stores. Making both sizes from content in memory skips the lookups. No lock
 * or state is kept in memory; calls share only the cache folder, where a rename puts finished
 * files in place.
 */
#include "thumbnails/thumbnail_cache.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "files/file_io.h"
#include "image/decode.h"
#include "image/png_encoder.h"
#include "thumbnails/png_text.h"
#include "thumbnails/scale.h"

namespace thumbnails {

namespace {

namespace fs = std::filesystem;

// Time and size are kept as decimal text so that they can be compared directly with the texts in a
// PNG.
struct Source {
    std::string uri;
    std::string mtime;  // whole seconds since 1970, as the cache writes it
    std::string size;   // bytes
};

// The path is made absolute so that the address does not hang on the working directory. Links are
// not resolved in it, while stat follows them: for a link, the address is the link's own and the
// time and size are those of its target.
std::expected<Source, std::string> describe(const fs::path& file) {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    if (error) return std::unexpected("Failed to read image: " + error.message());
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0)
        return std::unexpected(std::string("Failed to read image: ") + std::strerror(errno));
    return Source{
        .uri = file_uri(absolute), .mtime = std::to_string(info.st_mtime), .size = std::to_string(info.st_size)};
}

// Whether the cached file was made from the file as it is now. "Thumb::Size" is optional; a program
// that wrote it must have seen the same size.
bool made_from(const PngTexts& texts, const Source& source) {
    const auto uri = texts.find("Thumb::URI");
    const auto mtime = texts.find("Thumb::MTime");
    // The address must match too, so a picture of another file is refused even if it lies under
    // the expected name.
    if (uri == texts.end() || mtime == texts.end() || uri->second != source.uri || mtime->second != source.mtime) {
        return false;
    }
    const auto size = texts.find("Thumb::Size");
    return size == texts.end() || size->second == source.size;
}

// An unreadable, untagged or outdated file gives nothing, which callers treat like an absent one.
// Failure records pass through here as well; they carry no "Thumb::Size", so only address and time
// decide for them.
std::optional<std::vector<std::uint8_t>> valid_cached(const fs::path& path, const Source& source) {
    auto bytes = files::read_whole_file(path);
    if (!bytes || !made_from(read_png_texts(*bytes), source)) return std::nullopt;
    return std::move(*bytes);
}

// The folder must be the cache root or lie below it. For a folder "fail/app" under the root, the
// loop creates the root, then "fail", then "fail/app".
std::expected<void, std::string> make_private_folders(const ThumbnailCache& cache, const fs::path& folder) {
    std::error_code error;
    fs::create_directories(cache.root.parent_path(), error);
    if (error) return std::unexpected(error.message());
    // The cache folders hold the pictures of the user's files: for the user alone.
    fs::path current = cache.root;
    const fs::path relative = folder.lexically_relative(cache.root);
    for (auto part = relative.begin();; ++part) {
        // An existing folder counts as success and keeps its permissions, which also lets two
        // programs create the same folder at once.
        if (::mkdir(current.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(std::string(std::strerror(errno)));
        // The test follows the mkdir so that the last folder is created before the loop ends. A
        // folder equal to the root has the relative path "." and stops after the root.
        if (part == relative.end() || *part == ".") break;
        current /= *part;
    }
    return {};
}

// The temporary file lies in the folder of its target, so the rename stays within one file system
// and replaces an older thumbnail in a single step.
std::expected<void, std::string> write_atomically(const ThumbnailCache& cache, const fs::path& path,
                                                  std::span<const std::uint8_t> bytes) {
    auto failed = [](std::string text) { return std::unexpected("Failed to write thumbnail: " + std::move(text)); };
    if (auto made = make_private_folders(cache, path.parent_path()); !made) return failed(made.error());
    // mkstemp overwrites the six X in this string, so each writer has a file of its own and the
    // later calls use the final name.
    std::string temporary = path.string() + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());  // created with mode 0600
    if (fd < 0) return failed(std::strerror(errno));
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A write may take only part of the bytes, so the loop continues from where it stopped; an
        // interrupted call is simply repeated.
        const ssize_t step = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) {
            // The error text is taken first because close and unlink may change errno.
            const std::string text = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            return failed(text);
        }
        written += static_cast<std::size_t>(step);
    }
    // The rename comes last, since close can still report a write error and the old thumbnail
    // should then stay.
    if (::fchmod(fd, 0600) != 0 || ::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string text = std::strerror(errno);
        ::unlink(temporary.c_str());
        return failed(text);
    }
    return {};
}

std::vector<std::pair<std::string, std::string>> texts_for(const Source& source, std::uint32_t width,
                                                           std::uint32_t height) {
    return {{"Thumb::URI", source.uri},
            {"Thumb::MTime", source.mtime},
            {"Thumb::Size", source.size},
            {"Thumb::Image::Width", std::to_string(width)},
            {"Thumb::Image::Height", std::to_string(height)},
            {"Software", "Quorvix Vidirir"}};
}

// Looks only at the alpha byte of each pixel and stops at the first that is not 255.
bool is_opaque(const image::RgbaImage& picture) {
    for (std::size_t i = 3; i < picture.pixels.size(); i += 4) {
        if (picture.pixels[i] != 255) return false;
    }
    return true;
}

// An opaque picture is stored with three bytes per pixel instead of four. The texts are added
// after encoding, to the finished PNG.
std::expected<std::vector<std::uint8_t>, std::string> encode(
    const image::RgbaImage& picture, const std::vector<std::pair<std::string, std::string>>& texts) {
    const bool opaque = is_opaque(picture);
    auto raster =
        image::PngRaster::create(picture.width, picture.height, opaque ? image::PngColor::rgb : image::PngColor::rgba);
    if (!raster) return std::unexpected("Failed to encode thumbnail: " + raster.error());
    for (std::uint32_t y = 0; y < picture.height; ++y) {
        // Source rows follow each other without padding, so row y starts at y * width * 4.
        const std::uint8_t* from = picture.pixels.data() + std::size_t{y} * picture.width * 4;
        auto row = raster->row(y);
        if (opaque) {
            for (std::uint32_t x = 0; x < picture.width; ++x) {
                row[std::size_t{x} * 3 + 0] = from[std::size_t{x} * 4 + 0];
                row[std::size_t{x} * 3 + 1] = from[std::size_t{x} * 4 + 1];
                row[std::size_t{x} * 3 + 2] = from[std::size_t{x} * 4 + 2];
            }
        } else {
            std::memcpy(row.data(), from, std::size_t{picture.width} * 4);
        }
    }
    auto png = image::encode_png(std::move(*raster));
    if (!png) return std::unexpected("Failed to encode thumbnail: " + png.error());
    auto tagged = with_png_texts(png->bytes(), texts);
    // An empty result is how with_png_texts reports that it found no header.
    if (tagged.empty()) return std::unexpected(std::string("Failed to encode thumbnail: no PNG header"));
    return tagged;
}

// Records that the file is no image we can read: a one-pixel PNG with the file's address and time.
void record_failure(const ThumbnailCache& cache, const Source& source) {
    const image::RgbaImage pixel{.width = 1, .height = 1, .pixels = {0, 0, 0, 0}};
    auto png =
        encode(pixel, {{"Thumb::URI", source.uri}, {"Thumb::MTime", source.mtime}, {"Software", "Quorvix Vidirir"}});
    // A record that cannot be written is dropped; the next request then merely decodes the file
    // again.
    if (png) (void)write_atomically(cache, failure_path(cache, source.uri), *png);
}

// Writes the shrunk picture as the thumbnail of `size`; the texts give the size of the whole image.
std::expected<std::vector<std::uint8_t>, std::string> write_thumbnail(const ThumbnailCache& cache, const Source& source,
                                                                      const image::RgbaImage& small,
                                                                      const image::RgbaImage& whole,
                                                                      ThumbnailSize size) {
    auto png = encode(small, texts_for(source, whole.width, whole.height));
    if (!png) return png;
    // The bytes are handed back only once they are stored; a failed write makes the whole call
    // fail.
    if (auto written = write_atomically(cache, thumbnail_path(cache, source.uri, size), *png); !written) {
        return std::unexpected(written.error());
    }
    return png;
}

// The target size comes from the whole image even when the pixels come from a smaller one, so
// rounding does not add up. With edges of 256 and 128, say, 1000 x 346 becomes 256 x 89; going on
// from that would give 128 x 45, while the whole image gives 128 x 44.
image::RgbaImage shrunk_for(const image::RgbaImage& picture, const image::RgbaImage& whole, ThumbnailSize size) {
    return shrink(picture, fit_within(whole.width, whole.height, edge_of(size)));
}

// Only content that fails to decode is recorded as a failure; errors in reading or writing leave
// no record, so they are tried again.
std::expected<image::RgbaImage, std::string> decode_or_record(const ThumbnailCache& cache, const Source& source,
                                                              std::span<const std::uint8_t> content) {
    auto picture = image::decode_image(content);
    if (!picture) {
        record_failure(cache, source);
        return std::unexpected("Failed to decode image: " + picture.error());
    }
    return picture;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> thumbnail_for(const fs::path& file, ThumbnailSize size,
                                                                    const ThumbnailCache& cache) {
    // The description is taken before the content is read. If the file's modification time moves
    // in between, the thumbnail carries the older time and the next call replaces it.
    auto source = describe(file);
    if (!source) return std::unexpected(source.error());
    // A valid thumbnail wins over a failure record, so a picture another program managed to make
    // is still served.
    if (auto cached = valid_cached(thumbnail_path(cache, source->uri, size), *source)) return std::move(*cached);
    if (valid_cached(failure_path(cache, source->uri), *source)) {
        return std::unexpected("Image cannot be thumbnailed: " + file.string());
    }
    auto content = files::read_whole_file(file);
    if (!content) return std::unexpected("Failed to read image: " + content.error());
    auto picture = decode_or_record(cache, *source, *content);
    if (!picture) return std::unexpected(picture.error());
    return write_thumbnail(cache, *source, shrunk_for(*picture, *picture, size), *picture, size);
}

// The content must be what the file holds on disk, because the time and size in the texts are read
// from there. Existing thumbnails are replaced without being looked at.
std::expected<void, std::string> make_thumbnails(const fs::path& file, std::span<const std::uint8_t> content,
                                                 const ThumbnailCache& cache) {
    auto source = describe(file);
    if (!source) return std::unexpected(source.error());
    auto picture = decode_or_record(cache, *source, content);
    if (!picture) return std::unexpected(picture.error());
    // The normal size is shrunk from the large one: a sixteenth of the work of shrinking the capture again.
    const image::RgbaImage large = shrunk_for(*picture, *picture, ThumbnailSize::large);
    // The large size is stored first; if the normal one then fails, the large one stays in the
    // cache.
    if (auto written = write_thumbnail(cache, *source, large, *picture, ThumbnailSize::large); !written) {
        return std::unexpected(written.error());
    }
    const image::RgbaImage normal = shrunk_for(large, *picture, ThumbnailSize::normal);
    if (auto written = write_thumbnail(cache, *source, normal, *picture, ThumbnailSize::normal); !written) {
        return std::unexpected(written.error());
    }
    return {};
}

// Only the path is needed, not the file itself, so this also works after the file has been
// deleted.
void remove_thumbnails(const fs::path& file, const ThumbnailCache& cache) {
    std::error_code error;
    const fs::path absolute = fs::absolute(file, error);
    if (error) return;
    const std::string uri = file_uri(absolute);
    // An absent thumbnail is no error for fs::remove, and a failed removal does not keep the
    // others from being tried.
    for (const auto size : {ThumbnailSize::normal, ThumbnailSize::large})
        fs::remove(thumbnail_path(cache, uri, size), error);
    fs::remove(failure_path(cache, uri), error);
}

}  // namespace thumbnails
