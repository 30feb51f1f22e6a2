/*
 * Reads and adds PNG text chunks by working on the chunk layout alone, without decoding any
 * pixels. Reading hops from chunk to chunk by their length fields; writing copies the header,
 * inserts complete chunks behind it and appends the remaining bytes unchanged. The inserted chunks
 * therefore stand before the image data, where the reader still looks.
 */
#include "thumbnails/png_text.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace thumbnails {

namespace {

constexpr std::array<std::uint8_t, 8> signature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t chunk_overhead = 12;  // length, type and checksum

std::uint32_t read_u32(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void append_u32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

bool has_signature(std::span<const std::uint8_t> png) {
    return png.size() >= signature.size() && std::equal(signature.begin(), signature.end(), png.begin());
}

}  // namespace

PngTexts read_png_texts(std::span<const std::uint8_t> png) {
    PngTexts texts;
    if (!has_signature(png)) return texts;
    std::size_t offset = signature.size();
    // The offset never passes the end, because each length is checked before it is added, so this
    // subtraction cannot wrap.
    while (png.size() - offset >= chunk_overhead) {
        const std::uint32_t length = read_u32(&png[offset]);
        // Subtracting from what remains avoids an overflow that adding a huge length could cause.
        // At offset 8 of a 40-byte file, at most 20 bytes of data are accepted.
        if (length > png.size() - offset - chunk_overhead) break;
        const std::string_view type(reinterpret_cast<const char*>(&png[offset + 4]), 4);
        if (type == "IDAT" || type == "IEND") break;
        if (type == "tEXt") {
            const std::string_view data(reinterpret_cast<const char*>(&png[offset + 8]), length);
            // A chunk without the zero byte between keyword and text is skipped, and reading goes
            // on.
            if (const auto separator = data.find('\0'); separator != std::string_view::npos) {
                // When a keyword occurs twice, emplace keeps the first text.
                texts.emplace(std::string(data.substr(0, separator)), std::string(data.substr(separator + 1)));
            }
        }
        offset += chunk_overhead + length;
    }
    return texts;
}

std::vector<std::uint8_t> with_png_texts(std::span<const std::uint8_t> png,
                                         const std::vector<std::pair<std::string, std::string>>& texts) {
    // The header chunk is always 13 bytes of data and comes first.
    constexpr std::size_t header_end = 8 + chunk_overhead + 13;
    // The size test comes before the type is read at byte 12, behind the 8 signature bytes and the
    // 4 length bytes. The header ends at 8 + 12 + 13 = 33.
    if (!has_signature(png) || png.size() < header_end ||
        std::string_view(reinterpret_cast<const char*>(&png[12]), 4) != "IHDR") {
        return {};
    }
    std::vector<std::uint8_t> out(png.begin(), png.begin() + header_end);
    for (const auto& [keyword, text] : texts) {
        const std::size_t start = out.size();
        // The length counts the keyword, the zero byte and the text: "Thumb::Size" with "2048"
        // gives 11 + 1 + 4 = 16.
        append_u32(out, static_cast<std::uint32_t>(keyword.size() + 1 + text.size()));
        out.insert(out.end(), {'t', 'E', 'X', 't'});
        out.insert(out.end(), keyword.begin(), keyword.end());
        out.push_back(0);
        out.insert(out.end(), text.begin(), text.end());
        // The checksum covers the type and the data, not the length.
        const auto crc = ::crc32(0, &out[start + 4], static_cast<uInt>(out.size() - start - 4));
        append_u32(out, static_cast<std::uint32_t>(crc));
    }
    out.insert(out.end(), png.begin() + header_end, png.end());
    return out;
}

}  // namespace thumbnails
