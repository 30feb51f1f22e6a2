#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace capture {

// The rows of a plain PNG: 8-bit RGB or RGBA, not interlaced, the kind the screencapture tool writes.
// Reading it needs no general decoder: the whole stream is inflated at once with libdeflate (a few
// times faster than zlib's inflate on a screen) and only the rows a crop reaches are unfiltered.
//
// This is a fast path only. Anything else, and anything damaged, is declined (`open` answers nothing),
// so that the general decoder reads it and describes what is wrong.
class PngRows {
public:
    [[nodiscard]] static std::optional<PngRows> open(std::span<const std::uint8_t> png);

    [[nodiscard]] std::uint32_t width() const { return m_width; }
    [[nodiscard]] std::uint32_t height() const { return m_height; }
    [[nodiscard]] std::size_t channels() const { return m_channels; }

    // Unfilters the rows up to `end` (exclusive); false when a row names an unknown filter.
    [[nodiscard]] bool unfilter_until(std::uint32_t end);

    // The pixels of an unfiltered row: width() * channels() bytes.
    [[nodiscard]] const std::uint8_t* row(std::uint32_t y) const { return m_raw.data() + y * m_stride + 1; }

private:
    PngRows() = default;

    std::uint32_t m_width = 0;
    std::uint32_t m_height = 0;
    std::size_t m_channels = 0;
    std::size_t m_stride = 0;  // filter byte included
    std::uint32_t m_unfiltered = 0;
    std::vector<std::uint8_t> m_raw;
};

}  // namespace capture
