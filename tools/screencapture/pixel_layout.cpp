/*
 * Checks a pixel layout once, then converts rows of that layout to 8-bit RGB. The factory turns
 * the masks into a shift and a maximum per channel and chooses a path; the row conversion follows
 * that path, either shuffling bytes or assembling, masking and scaling each pixel. The scaling
 * divides by the maximum, so it relies on the factory having refused empty masks.
 */
#include "pixel_layout.h"

#include <bit>

namespace screencapture {
namespace {

// Adding 1 to an unbroken run of ones carries past it and leaves no common bit: 0xf800 becomes
// 0x1f, and 0x1f & 0x20 is 0. 0xff0f00 becomes 0xff0f, and 0xff0f & 0xff10 is not. The mask must
// not be 0, as that would shift by 32.
bool is_contiguous(std::uint32_t mask) {
    const std::uint32_t shifted = mask >> std::countr_zero(mask);
    return (shifted & (shifted + 1)) == 0;
}

// Picks the red, green and blue bytes out of 32-bit pixels; constant offsets let the compiler vectorise it.
template <int Red, int Green, int Blue>
void shuffle(const std::uint8_t* source, std::uint8_t* rgb, std::size_t width) {
    // The buffers must not start at the same address: with Blue at 0, writing rgb[0] would destroy
    // the first pixel's blue before it is read.
    for (std::size_t x = 0; x < width; ++x, source += 4, rgb += 3) {
        rgb[0] = source[Red];
        rgb[1] = source[Green];
        rgb[2] = source[Blue];
    }
}

}  // namespace

std::expected<RowConverter, std::string> RowConverter::create(const PixelLayout& layout) {
    // Palette screens have no masks at all; name that rather than their pixel size.
    if (layout.red_mask == 0 || layout.green_mask == 0 || layout.blue_mask == 0) {
        return std::unexpected("unsupported colour masks (not a true-colour visual)");
    }
    if (layout.bits_per_pixel != 16 && layout.bits_per_pixel != 24 && layout.bits_per_pixel != 32) {
        return std::unexpected("unsupported pixel size of " + std::to_string(layout.bits_per_pixel) + " bits");
    }
    // Shifting a 32-bit 1 by 32 is undefined, hence the separate case; 16 bits give 0xffff.
    const std::uint32_t pixel_bits =
        layout.bits_per_pixel == 32 ? 0xffffffffu : (std::uint32_t{1} << layout.bits_per_pixel) - 1;
    RowConverter converter;
    converter.m_bytes_per_pixel = static_cast<std::size_t>(layout.bits_per_pixel / 8);
    converter.m_byte_order = layout.byte_order;
    Channel* channels[] = {&converter.m_red, &converter.m_green, &converter.m_blue};
    const std::uint32_t masks[] = {layout.red_mask, layout.green_mask, layout.blue_mask};
    for (int i = 0; i < 3; ++i) {
        const std::uint32_t mask = masks[i];
        if ((mask & ~pixel_bits) != 0 || !is_contiguous(mask)) {
            return std::unexpected("unsupported colour masks (not a true-colour visual)");
        }
        // For a 5-6-5 green of 0x07e0 the shift is 5 and the maximum 63.
        channels[i]->mask = mask;
        channels[i]->shift = std::countr_zero(mask);
        channels[i]->max = mask >> channels[i]->shift;
    }

    // The usual 24-bit visual in 32-bit pixels gets a straight byte shuffle; anything else goes by masks.
    const bool eight_bit_rgb = layout.bits_per_pixel == 32 && layout.red_mask == 0xff0000 &&
                               layout.green_mask == 0x00ff00 && layout.blue_mask == 0x0000ff;
    // 0x00123456 lies in memory as 56 34 12 00 with the low byte first and as 00 12 34 56 with the
    // high byte first.
    if (eight_bit_rgb) converter.m_path = layout.byte_order == ByteOrder::lsb_first ? Path::bgrx : Path::xrgb;
    return converter;
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of the row
// matters.
std::uint32_t RowConverter::read_pixel(const std::uint8_t* source) const {
    std::uint32_t pixel = 0;
    if (m_byte_order == ByteOrder::msb_first) {
        for (std::size_t i = 0; i < m_bytes_per_pixel; ++i) pixel = (pixel << 8) | source[i];
    } else {
        for (std::size_t i = m_bytes_per_pixel; i-- > 0;) pixel = (pixel << 8) | source[i];
    }
    return pixel;
}

// Half the maximum is added to round to nearest: a 5-bit 16 gives (4080 + 15) / 31 = 132. The
// product is 64 bits wide because a channel of more than 24 bits times 255 would overflow 32.
std::uint8_t RowConverter::scale(const Channel& channel, std::uint32_t pixel) {
    const std::uint64_t value = (pixel & channel.mask) >> channel.shift;
    return static_cast<std::uint8_t>((value * 255 + channel.max / 2) / channel.max);
}

void RowConverter::convert(const std::uint8_t* source, std::uint8_t* rgb, std::size_t width) const {
    switch (m_path) {
        case Path::bgrx:
            shuffle<2, 1, 0>(source, rgb, width);
            return;
        case Path::xrgb:
            shuffle<1, 2, 3>(source, rgb, width);
            return;
        case Path::general:
            for (std::size_t x = 0; x < width; ++x, source += m_bytes_per_pixel, rgb += 3) {
                const std::uint32_t pixel = read_pixel(source);
                rgb[0] = scale(m_red, pixel);
                rgb[1] = scale(m_green, pixel);
                rgb[2] = scale(m_blue, pixel);
            }
            return;
    }
}

}  // namespace screencapture
