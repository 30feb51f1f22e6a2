/*
 * Short hand-built byte strings go through the extension, sniffing and probing functions, and the
 * answers are compared with known values. Many strings stop right after the field in question, so
 * they also show how few bytes a reader needs. Strings with zero bytes inside carry an explicit
 * length, because a bare literal would end at the first one.
 */
#include "image/image_size.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using image::ImageFormat;
using image::Probe;

// Copies by the view's length, so zero bytes inside a std::string survive.
std::vector<std::uint8_t> bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

// The 16 fixed bytes are the signature (8), the chunk length 0x0d = 13 (4) and the type (4). Width
// and height are appended raw, so callers pass four big-endian bytes each: 00 00 01 00 is 256.
std::string png_header(std::string_view width, std::string_view height) {
    return std::string("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16) + std::string(width) + std::string(height);
}

TEST(ImageSize, ExtensionsNameFormatsWithoutRegardToCase) {
    struct Case {
        std::string_view extension;
        std::optional<ImageFormat> format;
    };
    // The refused texts are mostly near misses: "pn" and "jpe" stop short of a known name and
    // "pngx" runs past one, so a prefix match would fail here.
    for (const Case& c :
         {Case{"png", ImageFormat::Png}, Case{"PNG", ImageFormat::Png}, Case{"Jpg", ImageFormat::Jpeg},
          Case{"jpeg", ImageFormat::Jpeg}, Case{"GIF", ImageFormat::Gif}, Case{"WebP", ImageFormat::WebP},
          Case{"bMp", ImageFormat::Bmp}, Case{"", std::nullopt}, Case{"pn", std::nullopt}, Case{"pngx", std::nullopt},
          Case{"tiff", std::nullopt}, Case{"jpe", std::nullopt}})
        EXPECT_EQ(image::format_from_extension(c.extension), c.format) << c.extension;
}

TEST(ImageSize, HeadersGiveTheSizeOrSayWhyNot) {
    // The segment length 00 10 = 16 counts its own two bytes but not the marker, so 2 + 2 + 16
    // gives the 20 bytes and the next marker follows directly.
    const std::string jpeg_app0 = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 20);
    // Height comes before width: 01 E0 is 480, 02 80 is 640. The segment claims 17 bytes but ends
    // early, so the size must be accepted before the segment is complete.
    const std::string jpeg_sof = std::string("\xFF\xC0\x00\x11\x08\x01\xE0\x02\x80\x03", 10);  // 640 x 480
    // Ends after the header size, 0x28 = 40; each case appends width, height, planes and bit
    // depth, little-endian.
    const std::string bmp_info = std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x28\0\0\0", 18);
    struct Case {
        const char* name;
        ImageFormat format;
        std::string data;
        Probe probe;
        image::ImageSize size;
    };
    // A negative BMP height means top-down rows: FE FF FF FF is -2, giving 2, while the int
    // minimum has no positive counterpart. Lossless WebP packs 14-bit sizes minus one: 05 C0 reads
    // as 0xC005, whose low 14 bits are 5 (width 6) and next bits 3 (height 4). Extended WebP also
    // stores size minus one, so 3F 01 00 is 319 for 320.
    const std::vector<Case> cases{
        {"png", ImageFormat::Png, png_header({"\0\0\x01\x00", 4}, {"\0\0\0\x02", 4}), Probe::Found, {256, 2}},
        {"png zero width", ImageFormat::Png, png_header({"\0\0\0\0", 4}, {"\0\0\0\x02", 4}), Probe::Invalid, {}},
        {"png width over 2^31-1",
         ImageFormat::Png,
         png_header({"\x80\0\0\0", 4}, {"\0\0\0\x02", 4}),
         Probe::Invalid,
         {}},
        {"png cut short", ImageFormat::Png, std::string("\x89PNG\r\n", 6), Probe::Truncated, {}},
        {"png that is a jpeg", ImageFormat::Png, jpeg_app0 + jpeg_sof, Probe::Invalid, {}},
        {"jpeg after an app segment", ImageFormat::Jpeg, jpeg_app0 + jpeg_sof, Probe::Found, {640, 480}},
        {"jpeg with fill bytes", ImageFormat::Jpeg, jpeg_app0 + "\xFF\xFF" + jpeg_sof, Probe::Found, {640, 480}},
        {"jpeg progressive",
         ImageFormat::Jpeg,
         std::string("\xFF\xD8\xFF\xC2\x00\x11\x08\x00\x10\x00\x20\x03", 12),
         Probe::Found,
         {32, 16}},
        {"jpeg whose segment runs past the data", ImageFormat::Jpeg, jpeg_app0.substr(0, 10), Probe::Truncated, {}},
        {"jpeg segment length below two",
         ImageFormat::Jpeg,
         std::string("\xFF\xD8\xFF\xE0\x00\x01", 6),
         Probe::Invalid,
         {}},
        {"jpeg scan before any frame",
         ImageFormat::Jpeg,
         std::string("\xFF\xD8\xFF\xDA\x00\x08", 6),
         Probe::Invalid,
         {}},
        {"jpeg that is a png", ImageFormat::Jpeg, png_header({"\0\0\0\x01", 4}, {"\0\0\0\x01", 4}), Probe::Invalid, {}},
        {"gif89a", ImageFormat::Gif, std::string("GIF89a\x05\x00\x01\x00", 10), Probe::Found, {5, 1}},
        {"gif87a", ImageFormat::Gif, std::string("GIF87a\x00\x01\x02\x00", 10), Probe::Found, {256, 2}},
        {"gif with another version", ImageFormat::Gif, std::string("GIF88a\x05\x00\x01\x00", 10), Probe::Invalid, {}},
        {"bmp bottom-up",
         ImageFormat::Bmp,
         bmp_info + std::string("\x03\0\0\0\x02\0\0\0\x01\0\x18\0", 12),
         Probe::Found,
         {3, 2}},
        {"bmp top-down",
         ImageFormat::Bmp,
         bmp_info + std::string("\x03\0\0\0\xFE\xFF\xFF\xFF\x01\0\x20\0", 12),
         Probe::Found,
         {3, 2}},
        {"bmp os/2 header",
         ImageFormat::Bmp,
         std::string("BM\0\0\0\0\0\0\0\0\x1a\0\0\0\x0c\0\0\0\x07\0\x09\0\x01\0\x18\0", 26),
         Probe::Found,
         {7, 9}},
        {"bmp height of int min",
         ImageFormat::Bmp,
         bmp_info + std::string("\x03\0\0\0\0\0\0\x80\x01\0\x18\0", 12),
         Probe::Invalid,
         {}},
        {"bmp odd depth",
         ImageFormat::Bmp,
         bmp_info + std::string("\x03\0\0\0\x02\0\0\0\x01\0\x07\0", 12),
         Probe::Invalid,
         {}},
        {"bmp unknown header size",
         ImageFormat::Bmp,
         std::string("BM\0\0\0\0\0\0\0\0\x36\0\0\0\x29\0\0\0\x03\0\0\0\x02\0\0\0\x01\0\x18\0", 30),
         Probe::Invalid,
         {}},
        {"webp lossy",
         ImageFormat::WebP,
         std::string("RIFF\0\0\0\0WEBPVP8 \0\0\0\0\x10\x02\x00\x9d\x01\x2a\x40\x01\xf0\x00", 30),
         Probe::Found,
         {320, 240}},
        {"webp lossless",
         ImageFormat::WebP,
         std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0\x2f\x05\xc0\x00\x00", 25),
         Probe::Found,
         {6, 4}},
        {"webp extended",
         ImageFormat::WebP,
         std::string("RIFF\0\0\0\0WEBPVP8X\0\0\0\0\0\0\0\0\x3f\x01\x00\xdf\x00\x00", 30),
         Probe::Found,
         {320, 224}},
        {"webp unknown chunk", ImageFormat::WebP, std::string("RIFF\0\0\0\0WEBPVP9 \0\0\0\0", 20), Probe::Invalid, {}},
        {"webp cut short", ImageFormat::WebP, std::string("RIFF\0\0\0\0WEBPVP8L\0\0\0\0", 20), Probe::Truncated, {}},
        {"empty", ImageFormat::Png, "", Probe::Truncated, {}},
    };
    for (const Case& c : cases) {
        const auto data = bytes(c.data);
        const image::SizeProbe probe = image::probe_image_size(c.format, data);
        EXPECT_EQ(probe.probe, c.probe) << c.name;
        // The size means nothing unless the probe found one, so the other cases leave it empty and
        // unchecked.
        if (c.probe == Probe::Found) {
            EXPECT_EQ(probe.size, c.size) << c.name;
        }
    }
}

TEST(ImageSize, SignaturesNameTheFormat) {
    EXPECT_EQ(image::sniff_format(bytes(png_header("", ""))), ImageFormat::Png);
    EXPECT_EQ(image::sniff_format(bytes("\xFF\xD8\xFF\xE1")), ImageFormat::Jpeg);
    EXPECT_EQ(image::sniff_format(bytes("GIF87a")), ImageFormat::Gif);
    // RIFF is a shared container, so the form type at offset 8 decides; the WAVE case below
    // differs only there.
    EXPECT_EQ(image::sniff_format(bytes(std::string("RIFF\0\0\0\0WEBP", 12))), ImageFormat::WebP);
    EXPECT_EQ(image::sniff_format(bytes("BM")), ImageFormat::Bmp);
    EXPECT_EQ(image::sniff_format(bytes(std::string("RIFF\0\0\0\0WAVE", 12))), std::nullopt);
    // Sniffing has no truncated answer: three of the eight signature bytes give nothing, where
    // probing as PNG would ask for more.
    EXPECT_EQ(image::sniff_format(bytes("\x89PN")), std::nullopt);
    EXPECT_EQ(image::sniff_format({}), std::nullopt);
}

}  // namespace
