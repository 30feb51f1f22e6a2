#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace screencapture {

enum class ByteOrder { lsb_first, msb_first };

// How a grabbed image stores one pixel: the X server's visual masks, its pixel size and its byte order.
struct PixelLayout {
    int bits_per_pixel = 32;
    ByteOrder byte_order = ByteOrder::lsb_first;
    std::uint32_t red_mask = 0xff0000;
    std::uint32_t green_mask = 0x00ff00;
    std::uint32_t blue_mask = 0x0000ff;
};

// Turns rows of a grabbed image into 8-bit RGB. Every channel, whatever its width, is scaled to the full
// 0-255 range with rounding, so a 5-bit 31 and a 10-bit 1023 both become 255.
class RowConverter {
public:
    [[nodiscard]] static std::expected<RowConverter, std::string> create(const PixelLayout& layout);

    // Converts `width` pixels from `source` into 3 * `width` bytes of `rgb`.
    void convert(const std::uint8_t* source, std::uint8_t* rgb, std::size_t width) const;

    [[nodiscard]] std::size_t bytes_per_pixel() const { return m_bytes_per_pixel; }

private:
    enum class Path { bgrx, xrgb, general };

    struct Channel {
        std::uint32_t mask = 0;
        int shift = 0;
        std::uint32_t max = 0;  // the channel's largest value after shifting
    };

    [[nodiscard]] std::uint32_t read_pixel(const std::uint8_t* source) const;
    [[nodiscard]] static std::uint8_t scale(const Channel& channel, std::uint32_t pixel);

    Path m_path = Path::general;
    std::size_t m_bytes_per_pixel = 4;
    ByteOrder m_byte_order = ByteOrder::lsb_first;
    Channel m_red;
    Channel m_green;
    Channel m_blue;
};

}  // namespace screencapture
