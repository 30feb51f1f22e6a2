#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

// The text chunks (tEXt) of PNG files: thumbnails carry the address and the time of the file they
// were made from in them.
namespace thumbnails {

using PngTexts = std::map<std::string, std::string, std::less<>>;

// The keywords and texts of the file's tEXt chunks, read up to the first image data. Damaged or
// truncated files give what was read before the damage; bytes that are no PNG give nothing.
[[nodiscard]] PngTexts read_png_texts(std::span<const std::uint8_t> png);

// The PNG with one tEXt chunk per pair added right after its header chunk, in the order given.
// Nothing when the bytes do not start with a PNG signature and a header chunk.
[[nodiscard]] std::vector<std::uint8_t> with_png_texts(std::span<const std::uint8_t> png,
                                                       const std::vector<std::pair<std::string, std::string>>& texts);

}  // namespace thumbnails
