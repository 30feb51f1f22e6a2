/*
 * Finds the pixel size of an image from its leading bytes, without decoding it. A caller gets a
 * format from the file extension or from the signature and passes it to probe_image_size, which
 * hands the bytes to that format's parser. A parser answers in one of three ways: Found with both
 * sides, Truncated when the bytes fit so far but end too early, or a default SizeProbe when they
 * contradict the format. Truncated thus tells the caller that a longer head may still give an
 * answer.
 */
#include "image/image_size.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

namespace image {

namespace {

// Bounds-checked reads: a read past the end yields nothing.
class Bytes {
public:
    explicit Bytes(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    [[nodiscard]] std::size_t size() const { return m_bytes.size(); }
    [[nodiscard]] bool has(std::size_t offset, std::size_t count) const {
        // Subtracting instead of adding keeps a huge offset or count from wrapping round. With 10
        // bytes, has(8, 4) compares 4 with the 2 that remain and is false.
        return offset <= m_bytes.size() && count <= m_bytes.size() - offset;
    }
    [[nodiscard]] bool matches(std::size_t offset, std::string_view text) const {
        // memcmp must not see the null pointer of an empty input, even for nothing to compare.
        return has(offset, text.size()) &&
               (text.empty() || std::memcmp(m_bytes.data() + offset, text.data(), text.size()) == 0);
    }
    // This and the wider readers built on it do not check the range themselves; has() must have
    // covered the bytes first.
    [[nodiscard]] std::uint8_t u8(std::size_t offset) const { return m_bytes[offset]; }
    [[nodiscard]] std::uint32_t be16(std::size_t o) const { return (u8(o) << 8) | u8(o + 1); }
    [[nodiscard]] std::uint32_t le16(std::size_t o) const { return u8(o) | (u8(o + 1) << 8); }
    [[nodiscard]] std::uint32_t le24(std::size_t o) const { return le16(o) | (u8(o + 2) << 16); }
    [[nodiscard]] std::uint32_t be32(std::size_t o) const { return (be16(o) << 16) | be16(o + 2); }
    [[nodiscard]] std::uint32_t le32(std::size_t o) const { return le16(o) | (le16(o + 2) << 16); }

private:
    std::span<const std::uint8_t> m_bytes;
};

constexpr std::string_view png_signature{"\x89PNG\r\n\x1a\n", 8};

// Turns a zero side into the default probe, so that Found always comes with two non-zero sides.
SizeProbe found(std::uint32_t width, std::uint32_t height) {
    if (width == 0 || height == 0) return {};
    return {Probe::Found, {width, height}};
}

SizeProbe truncated() {
    return {Probe::Truncated, {}};
}

SizeProbe png_size(const Bytes& b) {
    // The signature, the IHDR length and name, and both sides fill the first 24 bytes. Shorter
    // input counts as truncated while it agrees with as much of the signature as it holds, which
    // includes empty input.
    if (!b.has(0, 24))
        return b.matches(0, png_signature.substr(0, std::min(b.size(), png_signature.size()))) ? truncated()
                                                                                               : SizeProbe{};
    // The data of an IHDR chunk, which must come first, is always 13 bytes long.
    if (!b.matches(0, png_signature) || b.be32(8) != 13 || !b.matches(12, "IHDR")) return {};
    const std::uint32_t width = b.be32(16);
    const std::uint32_t height = b.be32(20);
    // The format caps both sides at 2^31 - 1.
    if (width > 0x7FFFFFFFu || height > 0x7FFFFFFFu) return {};
    return found(width, height);
}

// C4, C8 and CC lie within the range but are no frame headers: they stand for Huffman tables, a
// reserved code and arithmetic coding conditions.
bool is_start_of_frame(std::uint8_t marker) {
    return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Walks from marker to marker until a frame header gives the size. Each round moves the offset
// forward, so the walk ends at the latest when the bytes run out.
SizeProbe jpeg_size(const Bytes& b) {
    if (!b.has(0, 3)) return b.size() == 0 || b.u8(0) == 0xFF ? truncated() : SizeProbe{};
    if (b.u8(0) != 0xFF || b.u8(1) != 0xD8) return {};
    std::size_t offset = 2;
    for (;;) {
        // Markers may be preceded by any number of fill bytes.
        if (!b.has(offset, 1)) return truncated();
        if (b.u8(offset) != 0xFF) return {};
        while (b.has(offset, 1) && b.u8(offset) == 0xFF) ++offset;
        if (!b.has(offset, 1)) return truncated();
        const std::uint8_t marker = b.u8(offset++);
        // These markers stand alone, with no length field after them, so the next marker follows
        // directly.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) continue;
        if (marker == 0xD8 || marker == 0xD9 || marker == 0x00) return {};
        if (!b.has(offset, 2)) return truncated();
        const std::uint32_t length = b.be16(offset);
        if (length < 2) return {};
        if (is_start_of_frame(marker)) {
            // The length counts its own two bytes, then one for precision, two for each side and
            // one for the component count: 8 at least. Height comes before width, hence offsets 3
            // and 5.
            if (length < 8) return {};
            if (!b.has(offset, 7)) return truncated();
            return found(b.be16(offset + 5), b.be16(offset + 3));
        }
        // Entropy-coded data only follows a frame header, which ends the search before it.
        if (marker == 0xDA) return {};
        // The offset is at the length field, which counts itself. After FF E0 at 2, a length of 16
        // at offset 4 leads to the next marker at 20.
        offset += length;
    }
}

SizeProbe gif_size(const Bytes& b) {
    if (!b.has(0, 10))
        return b.matches(0, std::string_view("GIF8").substr(0, std::min<std::size_t>(b.size(), 4))) ? truncated()
                                                                                                    : SizeProbe{};
    if (!b.matches(0, "GIF87a") && !b.matches(0, "GIF89a")) return {};
    // This is the logical screen size from the file header, not the size of a single frame.
    return found(b.le16(6), b.le16(8));
}

SizeProbe bmp_size(const Bytes& b) {
    // 26 bytes are the 14 of the file header and the 12 of the smallest info header, enough for
    // the branch with 16-bit sides; the other branch asks for 30.
    if (!b.has(0, 26)) return b.size() < 2 || b.matches(0, "BM") ? truncated() : SizeProbe{};
    if (!b.matches(0, "BM")) return {};
    const std::uint32_t header_size = b.le32(14);
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t planes = 0;
    std::uint32_t bits = 0;
    if (header_size == 12) {
        width = b.le16(18);
        height = b.le16(20);
        planes = b.le16(22);
        bits = b.le16(24);
    } else if (header_size == 16 || header_size == 40 || header_size == 52 || header_size == 56 || header_size == 64 ||
               header_size == 108 || header_size == 124) {
        if (!b.has(0, 30)) return truncated();
        const auto signed_width = static_cast<std::int32_t>(b.le32(18));
        const auto signed_height = static_cast<std::int32_t>(b.le32(22));
        // A negative height marks rows stored top to bottom.
        if (signed_width <= 0 || signed_height == 0 || signed_height == INT32_MIN) return {};
        width = static_cast<std::uint32_t>(signed_width);
        height = static_cast<std::uint32_t>(signed_height < 0 ? -signed_height : signed_height);
        planes = b.le16(26);
        bits = b.le16(28);
    } else {
        return {};
    }
    constexpr std::array<std::uint32_t, 6> depths{1, 4, 8, 16, 24, 32};
    if (planes != 1 || std::find(depths.begin(), depths.end(), bits) == depths.end()) return {};
    return found(width, height);
}

SizeProbe webp_size(const Bytes& b) {
    if (!b.has(0, 16))
        return b.matches(0, std::string_view("RIFF").substr(0, std::min<std::size_t>(b.size(), 4))) ? truncated()
                                                                                                    : SizeProbe{};
    // The name of the first chunk is at 12, its length at 16 and its data at 20; the three
    // branches below read the data in different layouts.
    if (!b.matches(0, "RIFF") || !b.matches(8, "WEBP")) return {};
    if (b.matches(12, "VP8 ")) {
        // Lossy: a frame tag, the start code, then 14-bit sides (the top two bits are scaling).
        if (!b.has(20, 10)) return truncated();
        // A set lowest bit in the frame tag means that this is no key frame, and only key frames
        // carry the start code and the sides.
        if (b.u8(23) != 0x9D || b.u8(24) != 0x01 || b.u8(25) != 0x2A || (b.u8(20) & 0x01) != 0) return {};
        return found(b.le16(26) & 0x3FFF, b.le16(28) & 0x3FFF);
    }
    if (b.matches(12, "VP8L")) {
        if (!b.has(20, 5)) return truncated();
        if (b.u8(20) != 0x2F) return {};
        const std::uint32_t bits = b.le32(21);
        // Both sides are stored less one in 14 bits each, width lowest. An image of 6 by 4 has the
        // bits 0xC005: 5 below, 3 above.
        return found((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (b.matches(12, "VP8X")) {
        if (!b.has(20, 10)) return truncated();
        // The canvas sides follow four bytes of flags, each stored less one in 24 bits.
        return found(b.le24(24) + 1, b.le24(27) + 1);
    }
    return {};
}

}  // namespace

// Expects the extension without its dot: "JPG" gives Jpeg, ".jpg" nothing. Only ASCII letters are
// folded, so the locale has no influence.
std::optional<ImageFormat> format_from_extension(std::string_view extension) {
    struct Name {
        std::string_view text;
        ImageFormat format;
    };
    static constexpr std::array<Name, 6> names{{{"png", ImageFormat::Png},
                                                {"jpg", ImageFormat::Jpeg},
                                                {"jpeg", ImageFormat::Jpeg},
                                                {"gif", ImageFormat::Gif},
                                                {"webp", ImageFormat::WebP},
                                                {"bmp", ImageFormat::Bmp}}};
    for (const Name& name : names) {
        if (name.text.size() != extension.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < extension.size() && same; ++i) {
            const char c = extension[i];
            same = (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c) == name.text[i];
        }
        if (same) return name.format;
    }
    return std::nullopt;
}

std::optional<ImageFormat> sniff_format(std::span<const std::uint8_t> bytes) {
    const Bytes b(bytes);
    if (b.matches(0, png_signature)) return ImageFormat::Png;
    if (b.has(0, 3) && b.u8(0) == 0xFF && b.u8(1) == 0xD8 && b.u8(2) == 0xFF) return ImageFormat::Jpeg;
    if (b.matches(0, "GIF87a") || b.matches(0, "GIF89a")) return ImageFormat::Gif;
    // RIFF also holds other kinds of data, such as WAV sound, so the type at 8 must match too.
    if (b.matches(0, "RIFF") && b.matches(8, "WEBP")) return ImageFormat::WebP;
    if (b.matches(0, "BM")) return ImageFormat::Bmp;
    return std::nullopt;
}

// The given format is taken as it is: a JPEG passed as Png yields the default probe, not a JPEG
// size.
SizeProbe probe_image_size(ImageFormat format, std::span<const std::uint8_t> head) {
    const Bytes b(head);
    switch (format) {
        case ImageFormat::Png:
            return png_size(b);
        case ImageFormat::Jpeg:
            return jpeg_size(b);
        case ImageFormat::Gif:
            return gif_size(b);
        case ImageFormat::WebP:
            return webp_size(b);
        case ImageFormat::Bmp:
            return bmp_size(b);
    }
    return {};
}

}  // namespace image
