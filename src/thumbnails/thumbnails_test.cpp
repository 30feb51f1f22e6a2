/*
 * Checks the name functions against fixed strings and the cache against real files in a temporary
 * folder. A cache test typically writes an image with a chosen modification time, asks for a
 * thumbnail, then inspects the returned bytes, their PNG texts and what was left on disk.
 * Staleness is decided by the modification time, so the tests set it explicitly instead of
 * depending on the clock.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <fstream>

#include "db/testing.h"
#include "files/file_io.h"
#include "image/png_encoder.h"
#include "thumbnails/md5.h"
#include "thumbnails/png_text.h"
#include "thumbnails/thumbnail_cache.h"

namespace {

namespace fs = std::filesystem;
using thumbnails::ThumbnailSize;

// A one-shade image is enough because the tests look at dimensions and texts, never at pixels. The
// results of create and encode_png are dereferenced unchecked, so the sizes passed in must be ones
// that can be encoded.
std::vector<std::uint8_t> solid_png(std::uint32_t width, std::uint32_t height, std::uint8_t shade) {
    auto raster = image::PngRaster::create(width, height, image::PngColor::rgb);
    for (std::uint32_t y = 0; y < height; ++y) std::ranges::fill(raster->row(y), shade);
    auto png = image::encode_png(std::move(*raster));
    return {png->bytes().begin(), png->bytes().end()};
}

struct PngSize {
    std::uint32_t width;
    std::uint32_t height;
    friend bool operator==(const PngSize&, const PngSize&) = default;
};

PngSize size_of(const std::vector<std::uint8_t>& png) {
    auto u32 = [&](std::size_t at) {
        // PNG stores numbers with the highest byte first. Each byte is widened before its shift,
        // and at() throws on a truncated image instead of reading past its end.
        return (std::uint32_t{png.at(at)} << 24) | (std::uint32_t{png.at(at + 1)} << 16) |
               (std::uint32_t{png.at(at + 2)} << 8) | png.at(at + 3);
    };
    // The 8-byte signature, the 4-byte chunk length and the 4-byte type "IHDR" come first, so the
    // width starts at byte 16 and the height at byte 20.
    return {u32(16), u32(20)};
}

std::vector<std::uint8_t> read(const fs::path& path) {
    auto bytes = files::read_whole_file(path);
    // A file that cannot be read becomes an empty vector. Comparing it with real bytes then fails
    // the test, and size_of throws on it.
    return bytes ? *bytes : std::vector<std::uint8_t>{};
}

// ASSERT_EQ needs a function that returns void. A failure here records the error and leaves this
// helper only; the calling test goes on.
void set_mtime(const fs::path& path, time_t seconds) {
    const utimbuf times{.actime = seconds, .modtime = seconds};
    ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

unsigned mode_of(const fs::path& path) {
    struct stat info {};
    // Masking with 0777 drops the file type bits, so the result compares directly with values like
    // 0600. A failed stat gives 0, which matches none of the modes expected here.
    return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 0777 : 0;
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    // Must stay declared before m_cache, whose initializer calls m_temp.path(); members are
    // initialized in declaration order.
    db::testing::TempFolder m_temp;
    thumbnails::ThumbnailCache m_cache{.root = m_temp.path() / "cache" / "thumbnails", .program = "quorvix-test"};

    // Writing changes the modification time, so it is set afterwards. The fixed default is what
    // lets tests expect "1700000000" in Thumb::MTime. Writing the same name again replaces the
    // content, which is how tests play a changed file.
    fs::path write_image(const std::string& name, const std::vector<std::uint8_t>& bytes,
                         time_t mtime = 1'700'000'000) {
        const fs::path path = m_temp.path() / name;
        EXPECT_TRUE(files::write_whole_file(path, bytes));
        set_mtime(path, mtime);
        return path;
    }

    fs::path cached(const fs::path& file, ThumbnailSize size) const {
        return thumbnails::thumbnail_path(m_cache, thumbnails::file_uri(file), size);
    }
};

TEST(ThumbnailNames, NamesAreTheMd5OfTheEscapedFileUri) {
    const struct {
        std::string path;
        std::string uri;
    } cases[] = {
        {"/home/jens/photos/me.png", "file:///home/jens/photos/me.png"},
        {"/tmp/a b/\xC3\xBC#;%.png", "file:///tmp/a%20b/%C3%BC%23%3B%25.png"},
        {"/x/!$&'()*+,-.:=@_~.png", "file:///x/!$&'()*+,-.:=@_~.png"},
    };
    // The second path covers the escapes: the space becomes %20, the two UTF-8 bytes of the umlaut
    // become %C3%BC, and "#", ";" and "%" become %23, %3B and %25. The third shows that the kept
    // punctuation passes through unchanged.
    for (const auto& c : cases) EXPECT_EQ(thumbnails::file_uri(c.path), c.uri) << c.path;

    EXPECT_EQ(thumbnails::md5_hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    // MD5 works on 64-byte blocks, so 200 bytes cover three full blocks and a remainder of 8,
    // which the empty input does not exercise.
    EXPECT_EQ(thumbnails::md5_hex(std::string(200, 'a')), "887f30b43b2867f4a9accceee7d16e6c");
    // The example every implementation of the shared cache agrees on.
    const thumbnails::ThumbnailCache cache{.root = "/c/thumbnails"};
    EXPECT_EQ(thumbnails::thumbnail_path(cache, "file:///home/jens/photos/me.png", ThumbnailSize::normal),
              fs::path("/c/thumbnails/normal/c6ee772d9e49320e97ec29a7eb5b1697.png"));
    EXPECT_EQ(thumbnails::thumbnail_path(cache, "file:///home/jens/photos/me.png", ThumbnailSize::large),
              fs::path("/c/thumbnails/large/c6ee772d9e49320e97ec29a7eb5b1697.png"));
}

TEST_F(ThumbnailCacheTest, ThumbnailsHaveTheirSizeTextsAndPrivateMode) {
    const fs::path file = write_image("wide.png", solid_png(600, 300, 90));
    const struct {
        ThumbnailSize size;
        PngSize expected;
    } cases[] = {{ThumbnailSize::large, {256, 128}}, {ThumbnailSize::normal, {128, 64}}};
    // The longer side shrinks to the edge and the ratio stays: 600 x 300 becomes 256 x 128 or 128
    // x 64.
    for (const auto& c : cases) {
        auto bytes = thumbnails::thumbnail_for(file, c.size, m_cache);
        ASSERT_TRUE(bytes) << bytes.error();
        EXPECT_EQ(size_of(*bytes), c.expected);
        EXPECT_EQ(read(cached(file, c.size)), *bytes);
        EXPECT_EQ(mode_of(cached(file, c.size)), 0600u);
        EXPECT_EQ(mode_of(cached(file, c.size).parent_path()), 0700u);
        const auto texts = thumbnails::read_png_texts(*bytes);
        // The plain path can stand in for the escaped URI only while the temporary folder's path
        // has no character that needs escaping.
        EXPECT_EQ(texts.at("Thumb::URI"), "file://" + file.string());
        EXPECT_EQ(texts.at("Thumb::MTime"), "1700000000");
        EXPECT_EQ(texts.at("Thumb::Size"), std::to_string(fs::file_size(file)));
        // These are the dimensions of the source image, not of the thumbnail, so they are the same
        // for both sizes.
        EXPECT_EQ(texts.at("Thumb::Image::Width"), "600");
        EXPECT_EQ(texts.at("Thumb::Image::Height"), "300");
    }
    // No temporary file is left beside the thumbnails.
    EXPECT_EQ(std::distance(fs::directory_iterator(m_cache.root / "large"), fs::directory_iterator()), 1);
}

TEST_F(ThumbnailCacheTest, SmallImagesKeepTheirSize) {
    const fs::path file = write_image("tall.png", solid_png(40, 90, 10));
    auto bytes = thumbnails::thumbnail_for(file, ThumbnailSize::normal, m_cache);
    ASSERT_TRUE(bytes) << bytes.error();
    // Both sides are already below 128, so the image is not enlarged.
    EXPECT_EQ(size_of(*bytes), (PngSize{40, 90}));
}

TEST_F(ThumbnailCacheTest, AChangedFileGetsANewThumbnail) {
    const fs::path file = write_image("shot.png", solid_png(512, 512, 10));
    ASSERT_TRUE(thumbnails::thumbnail_for(file, ThumbnailSize::large, m_cache));

    // Both the time and the shape change. The first image was square, so a 256 x 128 result can
    // only come from the new content.
    write_image("shot.png", solid_png(512, 256, 200), 1'700'000'500);
    auto bytes = thumbnails::thumbnail_for(file, ThumbnailSize::large, m_cache);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(size_of(*bytes), (PngSize{256, 128}));
    EXPECT_EQ(thumbnails::read_png_texts(*bytes).at("Thumb::MTime"), "1700000500");
    EXPECT_EQ(read(cached(file, ThumbnailSize::large)), *bytes);
}

TEST_F(ThumbnailCacheTest, AnUnreadableImageIsRecordedOnceAndNotReadAgain) {
    // The first four bytes match the PNG signature and the rest do not, so the file looks like a
    // PNG but cannot be decoded.
    const fs::path file = write_image("broken.png", {0x89, 'P', 'N', 'G', 1, 2, 3, 4, 5});
    auto first = thumbnails::thumbnail_for(file, ThumbnailSize::large, m_cache);
    ASSERT_FALSE(first);
    EXPECT_TRUE(first.error().starts_with("Failed to decode image: ")) << first.error();
    const fs::path failure = thumbnails::failure_path(m_cache, thumbnails::file_uri(file));
    EXPECT_EQ(failure.parent_path(), m_cache.root / "fail" / "quorvix-test");
    ASSERT_TRUE(fs::exists(failure));
    EXPECT_EQ(thumbnails::read_png_texts(read(failure)).at("Thumb::MTime"), "1700000000");
    EXPECT_FALSE(fs::exists(cached(file, ThumbnailSize::large)));

    // Made unreadable: answering from the record, the file is not opened at all.
    fs::permissions(file, fs::perms::none);
    // Asks for the other size on purpose: failure_path takes no size, so one record answers for
    // both. The different error text shows that the answer came from the record and not from a new
    // attempt to decode.
    auto second = thumbnails::thumbnail_for(file, ThumbnailSize::normal, m_cache);
    EXPECT_EQ(db::testing::error_of(second), "Image cannot be thumbnailed: " + file.string());
    // The owner's access has to come back before write_image can overwrite the file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);

    // Once it is a real image, it gets its thumbnail.
    write_image("broken.png", solid_png(20, 10, 1), 1'700'000'900);
    // The new modification time no longer matches the one in the failure record, so the old
    // failure does not block this attempt.
    EXPECT_TRUE(thumbnails::thumbnail_for(file, ThumbnailSize::normal, m_cache));
}

TEST_F(ThumbnailCacheTest, AnotherProgramsValidThumbnailIsUsedAsIs) {
    const fs::path file = write_image("imported.png", solid_png(800, 600, 40));
    const std::string uri = thumbnails::file_uri(file);
    // A 7 x 3 thumbnail could not result from scaling an 800 x 600 image, so getting these bytes
    // back proves that the stored file was used.
    const auto theirs = thumbnails::with_png_texts(
        solid_png(7, 3, 250),
        {{"Thumb::URI", uri}, {"Thumb::MTime", "1700000000"}, {"Software", "GNOME::ThumbnailFactory"}});
    // The test stores a file before the cache has been asked for anything, so it has to make the
    // folder itself.
    fs::create_directories(m_cache.root / "large");
    ASSERT_TRUE(files::write_whole_file(cached(file, ThumbnailSize::large), theirs));

    auto bytes = thumbnails::thumbnail_for(file, ThumbnailSize::large, m_cache);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(*bytes, theirs);

    // Theirs made from an older version of the file is replaced by ours.
    set_mtime(file, 1'700'000'001);
    // One second of difference is enough to make the stored thumbnail stale. The new one is 256
    // wide and 600 * 256 / 800 = 192 high.
    bytes = thumbnails::thumbnail_for(file, ThumbnailSize::large, m_cache);
    ASSERT_TRUE(bytes) << bytes.error();
    EXPECT_EQ(size_of(*bytes), (PngSize{256, 192}));
}

TEST_F(ThumbnailCacheTest, ACaptureGetsBothThumbnailsFromItsBytesAndLosesThemOnRemoval) {
    const auto content = solid_png(2880, 1800, 128);
    const fs::path file = write_image("quorvix-1.png", content);
    // The bytes are passed in along with the path, and one call makes both sizes: 2880 x 1800
    // scales to 256 x 160 and 128 x 80.
    ASSERT_TRUE(thumbnails::make_thumbnails(file, content, m_cache));
    EXPECT_EQ(size_of(read(cached(file, ThumbnailSize::large))), (PngSize{256, 160}));
    EXPECT_EQ(size_of(read(cached(file, ThumbnailSize::normal))), (PngSize{128, 80}));
    EXPECT_EQ(mode_of(cached(file, ThumbnailSize::normal)), 0600u);

    thumbnails::remove_thumbnails(file, m_cache);
    EXPECT_FALSE(fs::exists(cached(file, ThumbnailSize::large)));
    EXPECT_FALSE(fs::exists(cached(file, ThumbnailSize::normal)));
}

TEST_F(ThumbnailCacheTest, AMissingFileHasNoThumbnail) {
    auto bytes = thumbnails::thumbnail_for(m_temp.path() / "gone.png", ThumbnailSize::large, m_cache);
    EXPECT_EQ(db::testing::error_of(bytes), "Failed to read image: No such file or directory");
}

}  // namespace
