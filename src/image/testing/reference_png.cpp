/*
 * Decodes a PNG with libspng into pixels beside its raw header fields, and separately reads whole
 * files into memory. Decoding goes through buffer, header, size and pixels in that order, and the
 * first failing step ends it with a text naming that step.
 */
#include "image/testing/reference_png.h"

#include <spng.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace image::testing {

std::expected<DecodedPng, std::string> decode_png(std::span<const std::uint8_t> file, DecodeAs format) {
    const std::unique_ptr<spng_ctx, decltype(&spng_ctx_free)> ctx(spng_ctx_new(0), &spng_ctx_free);
    const auto fail = [](const char* step, int error) {
        return std::unexpected(std::string(step) + ": " + spng_strerror(error));
    };
    // libspng checks every chunk's CRC and the stream's Adler-32 unless told otherwise.
    if (int error = spng_set_png_buffer(ctx.get(), file.data(), file.size())) return fail("buffer", error);
    spng_ihdr ihdr{};
    if (int error = spng_get_ihdr(ctx.get(), &ihdr)) return fail("header", error);
    const int fmt = format == DecodeAs::rgb ? SPNG_FMT_RGB8 : SPNG_FMT_RGBA8;
    std::size_t size = 0;
    if (int error = spng_decoded_image_size(ctx.get(), fmt, &size)) return fail("size", error);
    DecodedPng decoded{ihdr.width, ihdr.height, ihdr.color_type, ihdr.bit_depth, std::vector<std::uint8_t>(size)};
    // With no flags set, a tRNS chunk is not applied to the alpha channel.
    if (int error = spng_decode_image(ctx.get(), decoded.pixels.data(), size, fmt, 0)) return fail("decode", error);
    return decoded;
}

std::expected<std::vector<std::uint8_t>, std::string> read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::unexpected("cannot read " + path);
    // Stream iterators copy the bytes unchanged, whitespace included; an empty file gives an empty
    // vector, not an error.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace image::testing
