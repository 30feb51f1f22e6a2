/*
 * Paints artificial screen contents into an RGB image: a desktop with windows, text, a picture and
 * a dock, or the picture alone. Everything goes through one canvas that clips and blends, and
 * shapes are painted back to front, so later ones cover earlier ones. One seeded random generator
 * is shared by the glyphs, the text, the picture and the icon colours. Its numbers are used up in
 * call order, so adding, removing or moving a single draw changes everything random painted after
 * it.
 */
#include <algorithm>
#include <cmath>
#include <cstddef>

#include "scene.h"

namespace screencapture::scene {
namespace {

struct Rgb {
    float r, g, b;
};

// A small fixed generator, so that the scene is the same with every standard library.
class Random {
public:
    // The seed must not be 0: the shifts and XORs would keep the state at 0 for good.
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint32_t next() {
        m_state ^= m_state >> 12;
        m_state ^= m_state << 25;
        m_state ^= m_state >> 27;
        return static_cast<std::uint32_t>((m_state * 0x2545F4914F6CDD1DULL) >> 32);
    }
    // Both ends are included, and low must not exceed high: between(2, 4) takes the remainder by 3
    // and gives 2, 3 or 4.
    int between(int low, int high) {
        return low + static_cast<int>(next() % static_cast<std::uint32_t>(high - low + 1));
    }
    // Keeps 24 bits, which a float holds exactly, so the result can be 0 but stays below 1.
    float unit() { return static_cast<float>(next() >> 8) / 16777216.0f; }

private:
    std::uint64_t m_state;
};

// Borrows the image, which must outlive the canvas and hold three bytes for each pixel.
class Canvas {
public:
    explicit Canvas(RgbImage& image) : m_image(image) {}

    [[nodiscard]] int width() const { return static_cast<int>(m_image.width); }
    [[nodiscard]] int height() const { return static_cast<int>(m_image.height); }

    // Points outside the image are ignored, so callers may paint shapes that hang over its edges.
    // An alpha above 1 counts as 1; 0.25 moves a value of 100 towards 200 to 75 + 50 = 125.
    void blend(int x, int y, Rgb colour, float alpha) {
        if (x < 0 || y < 0 || x >= width() || y >= height() || alpha <= 0) return;
        std::uint8_t* pixel =
            &m_image.pixels[(static_cast<std::size_t>(y) * m_image.width + static_cast<std::size_t>(x)) * 3];
        const float keep = 1 - std::min(alpha, 1.0f);
        const float add = 1 - keep;
        pixel[0] = to_byte(pixel[0] * keep + colour.r * add);
        pixel[1] = to_byte(pixel[1] * keep + colour.g * add);
        pixel[2] = to_byte(pixel[2] * keep + colour.b * add);
    }

    void fill(int x, int y, int w, int h, Rgb colour) {
        // The rectangle is clipped before the loops, so parts outside cost no time.
        for (int row = std::max(y, 0); row < std::min(y + h, height()); ++row) {
            for (int column = std::max(x, 0); column < std::min(x + w, width()); ++column)
                blend(column, row, colour, 1);
        }
    }

    // Adding 0.5 rounds to nearest. Clamping comes first, so 255 becomes 255.5 and is cut back to
    // 255 rather than passing the range of a byte; the picture's tones do go beyond it.
    static std::uint8_t to_byte(float value) {
        return static_cast<std::uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
    }

private:
    RgbImage& m_image;
};

// Glyph-like shapes: a few anti-aliased strokes each, enough to give text its edges and grey levels.
struct Glyph {
    int width = 0;
    // Opacity from 0 to 1, row by row, width values to each of the kGlyphHeight rows.
    std::vector<float> coverage;
};

constexpr int kGlyphHeight = 22;

// Projects the point onto the line and limits the foot to the segment. For a segment from (0,0) to
// (4,0) and the point (6,0), t is 24 / 16 = 1.5, limited to 1, and the distance is 2. `length` is
// the squared length; when it is 0, the distance to the single point is returned.
float distance_to_segment(float px, float py, float ax, float ay, float bx, float by) {
    const float dx = bx - ax;
    const float dy = by - ay;
    const float length = dx * dx + dy * dy;
    const float t = length > 0 ? std::clamp(((px - ax) * dx + (py - ay) * dy) / length, 0.0f, 1.0f) : 0.0f;
    return std::hypot(px - (ax + t * dx), py - (ay + t * dy));
}

std::vector<Glyph> make_glyphs(Random& random) {
    std::vector<Glyph> glyphs(72);
    for (Glyph& glyph : glyphs) {
        glyph.width = random.between(8, 15);
        glyph.coverage.assign(static_cast<std::size_t>(glyph.width * kGlyphHeight), 0);
        const int strokes = random.between(2, 4);
        const bool tall = random.between(0, 3) == 0;
        for (int s = 0; s < strokes; ++s) {
            // Tall glyphs, about one in four, start higher, but all strokes end above row 19,
            // which gives the text a common base line.
            const float top = tall ? 3 : 9;
            const float ax = 1.5f + random.unit() * static_cast<float>(glyph.width - 4);
            const float bx = 1.5f + random.unit() * static_cast<float>(glyph.width - 4);
            const float ay = top + random.unit() * (19 - top);
            const float by = top + random.unit() * (19 - top);
            for (int y = 0; y < kGlyphHeight; ++y) {
                for (int x = 0; x < glyph.width; ++x) {
                    const float d =
                        distance_to_segment(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f, ax, ay, bx, by);
                    float& cover = glyph.coverage[static_cast<std::size_t>(y * glyph.width + x)];
                    // A pixel is fully covered up to 0.6 from the stroke and fades out at 1.6.
                    // Taking the maximum keeps crossing strokes from adding up.
                    cover = std::max(cover, std::clamp(1.6f - d, 0.0f, 1.0f));
                }
            }
        }
    }
    return glyphs;
}

class TextWriter {
public:
    // Making the glyphs already draws from the generator, so the place where a writer is created
    // is part of the random sequence. The canvas and the generator are borrowed and must outlive
    // it.
    TextWriter(Canvas& canvas, Random& random) : m_canvas(canvas), m_random(random), m_glyphs(make_glyphs(random)) {}

    // Words of random glyphs from (x, y) up to about `width` pixels; returns where the line ended.
    int line(int x, int y, int width, Rgb colour) {
        int cursor = x;
        while (cursor < x + width) {
            const int letters = m_random.between(2, 9);
            // The width is checked before a glyph is drawn, so the last one may reach up to 14
            // pixels past the end.
            for (int i = 0; i < letters && cursor < x + width; ++i) {
                const Glyph& glyph = m_glyphs[m_random.next() % m_glyphs.size()];
                draw(glyph, cursor, y, colour);
                cursor += glyph.width + 1;
            }
            // The returned position includes this gap after the last word.
            cursor += 10;
        }
        return cursor;
    }

    void paragraph(int x, int y, int width, int lines, int spacing, Rgb colour) {
        for (int i = 0; i < lines; ++i) {
            const bool last = i + 1 == lines;
            // The last line takes 30 to 80 percent of the width, as at the end of a real
            // paragraph; the others stop up to 40 pixels short for a ragged edge.
            line(x, y + i * spacing, last ? width * m_random.between(30, 80) / 100 : width - m_random.between(0, 40),
                 colour);
        }
    }

private:
    void draw(const Glyph& glyph, int x, int y, Rgb colour) {
        for (int row = 0; row < kGlyphHeight; ++row) {
            for (int column = 0; column < glyph.width; ++column) {
                m_canvas.blend(x + column, y + row, colour,
                               glyph.coverage[static_cast<std::size_t>(row * glyph.width + column)]);
            }
        }
    }

    Canvas& m_canvas;
    Random& m_random;
    std::vector<Glyph> m_glyphs;
};

// Smoothly interpolated random values on a grid of `cell`-pixel squares.
class ValueNoise {
public:
    // Two extra grid points per direction leave a right and lower neighbour for every pixel: 100
    // pixels in cells of 32 give 5 columns, and x = 99 lies in cell 3 and reads column 4.
    // m_columns has to be declared before m_values, whose size depends on it.
    ValueNoise(Random& random, int width, int height, int cell)
        : m_cell(static_cast<float>(cell)),
          m_columns(width / cell + 2),
          m_values(static_cast<std::size_t>(m_columns * (height / cell + 2))) {
        for (float& value : m_values) value = random.unit() * 2 - 1;
    }

    // Blends the four surrounding grid values, first along x and then along y. There is no range
    // check, so x and y must lie within the size given to the constructor.
    [[nodiscard]] float at(int x, int y) const {
        const float fx = static_cast<float>(x) / m_cell;
        const float fy = static_cast<float>(y) / m_cell;
        const int ix = static_cast<int>(fx);
        const int iy = static_cast<int>(fy);
        const float tx = smooth(fx - static_cast<float>(ix));
        const float ty = smooth(fy - static_cast<float>(iy));
        const auto value = [&](int cx, int cy) { return m_values[static_cast<std::size_t>(cy * m_columns + cx)]; };
        const float top = value(ix, iy) + (value(ix + 1, iy) - value(ix, iy)) * tx;
        const float bottom = value(ix, iy + 1) + (value(ix + 1, iy + 1) - value(ix, iy + 1)) * tx;
        return top + (bottom - top) * ty;
    }

private:
    // The slope is 0 at both ends, so no creases show at the cell borders; 0.25 becomes 0.15625.
    static float smooth(float t) { return t * t * (3 - 2 * t); }

    float m_cell;
    int m_columns;
    std::vector<float> m_values;
};

// A landscape-like picture: sky and ground tones, detail at every scale and sensor noise on top.
void draw_photo(Canvas& canvas, Random& random, int x0, int y0, int width, int height) {
    std::vector<ValueNoise> detail;
    // Seven layers, with cells from 256 down to 4 pixels.
    for (int cell = 256; cell >= 4; cell /= 2) detail.emplace_back(random, width, height, cell);
    const ValueNoise hue(random, width, height, 300);
    for (int y = 0; y < height; ++y) {
        const float v = static_cast<float>(y) / static_cast<float>(height);
        for (int x = 0; x < width; ++x) {
            float luminance = 0;
            float amplitude = 70;
            // Each finer layer counts 0.55 times as much as the one before: 70, 38.5 and so on, at
            // most about 153 in all.
            for (const ValueNoise& octave : detail) {
                luminance += octave.at(x, y) * amplitude;
                amplitude *= 0.55f;
            }
            const float warm = hue.at(x, y) * 40;
            const Rgb sky{120 + 60 * v, 160 + 30 * v, 220 - 40 * v};
            const Rgb ground{110 + warm, 120 - warm * 0.3f, 60};
            // Without detail the ground begins at 45 percent of the height and is complete at 70
            // percent; the luminance shifts this per pixel and makes the horizon uneven.
            const float mix = std::clamp((v - 0.45f) * 4 + luminance / 200, 0.0f, 1.0f);
            const auto noise = [&] { return (random.unit() - 0.5f) * 10; };
            // Each channel gets its own noise of up to 5 either way. The braces guarantee
            // evaluation from left to right, which keeps the order of the random draws fixed.
            const Rgb colour{sky.r + (ground.r - sky.r) * mix + luminance + noise(),
                             sky.g + (ground.g - sky.g) * mix + luminance + noise(),
                             sky.b + (ground.b - sky.b) * mix + luminance + noise()};
            canvas.blend(x0 + x, y0 + y, colour, 1);
        }
    }
}

void draw_shadow(Canvas& canvas, int x, int y, int w, int h) {
    constexpr int kSpread = 16;
    // The shadow reaches 8 pixels above the window but 16 to the sides and below, as if lit from
    // above.
    for (int row = y - kSpread / 2; row < y + h + kSpread; ++row) {
        for (int column = x - kSpread; column < x + w + kSpread; ++column) {
            const int dx = std::max({x - column, column - (x + w - 1), 0});
            const int dy = std::max({y - row, row - (y + h - 1), 0});
            // Points under the window itself are skipped, as the window is painted over them next.
            if (dx == 0 && dy == 0) continue;
            const float d = std::hypot(static_cast<float>(dx), static_cast<float>(dy));
            // Darkest next to the edge, at about 0.33, and gone at a distance of 16.
            canvas.blend(column, row, Rgb{0, 0, 0}, 0.35f * std::max(0.0f, 1 - d / kSpread));
        }
    }
}

// A window frame with its title bar; returns the top of its content area.
int draw_window(Canvas& canvas, TextWriter& text, int x, int y, int w, int h, Rgb title_bar, Rgb body, Rgb title) {
    draw_shadow(canvas, x, y, w, h);
    // The body covers the full frame, so the title bar and its border line have to follow it.
    canvas.fill(x, y, w, h, body);
    canvas.fill(x, y, w, 56, title_bar);
    canvas.fill(x, y + 56, w, 2, Rgb{title_bar.r * 0.85f, title_bar.g * 0.85f, title_bar.b * 0.85f});
    const Rgb buttons[] = {{255, 95, 86}, {255, 189, 46}, {39, 201, 63}};
    for (int i = 0; i < 3; ++i) canvas.fill(x + 24 + i * 36, y + 19, 20, 20, buttons[i]);
    text.line(x + w / 2 - 160, y + 17, 320, title);
    return y + 58;
}

}  // namespace

RgbImage make_desktop(std::uint32_t width, std::uint32_t height, WithPhoto photo) {
    // Widening to size_t first keeps the product from wrapping at 32 bits.
    RgbImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    Canvas canvas(image);
    Random random(0x5eed);
    TextWriter text(canvas, random);
    const int w = canvas.width();
    const int h = canvas.height();
    // Windows scale with the image, while bars, margins and text keep their pixel sizes, so a
    // larger image holds more text rather than larger text.
    const auto sx = [w](double f) { return static_cast<int>(f * w); };
    const auto sy = [h](double f) { return static_cast<int>(f * h); };

    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float t = 0.6f * static_cast<float>(x) / static_cast<float>(w) +
                            0.4f * static_cast<float>(y) / static_cast<float>(h);
            canvas.blend(x, y, Rgb{38 + 60 * t, 58 + 50 * t, 92 + 70 * t}, 1);
        }
    }

    // Document window: sidebar list and paragraphs of dark text on white.
    const int doc_x = sx(0.03), doc_y = sy(0.06), doc_w = sx(0.52), doc_h = sy(0.62);
    int top = draw_window(canvas, text, doc_x, doc_y, doc_w, doc_h, {236, 236, 236}, {255, 255, 255}, {60, 60, 60});
    canvas.fill(doc_x, top, sx(0.1), doc_h - (top - doc_y), {245, 245, 247});
    for (int line = top + 24; line < doc_y + doc_h - 40; line += 44)
        text.line(doc_x + 28, line, sx(0.1) - 70, {70, 70, 80});
    // A paragraph takes 6 * 36 + 22 = 238 pixels, so one that starts more than 300 above the
    // window's bottom fits completely.
    for (int block = top + 40; block < doc_y + doc_h - 300; block += 300) {
        text.paragraph(doc_x + sx(0.1) + 48, block, doc_w - sx(0.1) - 96, 7, 36, {30, 30, 30});
    }

    // Terminal: light text on near black.
    const int term_x = sx(0.1), term_y = sy(0.64), term_w = sx(0.38), term_h = sy(0.3);
    top = draw_window(canvas, text, term_x, term_y, term_w, term_h, {50, 50, 52}, {24, 24, 26}, {200, 200, 200});
    for (int line = top + 16, i = 0; line < term_y + term_h - 30; line += 32, ++i) {
        text.line(term_x + 20, line, term_w * random.between(20, 90) / 100,
                  i % 3 == 0 ? Rgb{120, 220, 120} : Rgb{220, 220, 220});
    }

    // Photo viewer: a dark frame around the picture.
    const int photo_x = sx(0.46), photo_y = sy(0.18), photo_w = sx(0.5), photo_h = sy(0.58);
    top = draw_window(canvas, text, photo_x, photo_y, photo_w, photo_h, {40, 40, 42}, {28, 28, 30}, {210, 210, 210});
    // Leaves a frame of 24 pixels on every side. The picture uses up random numbers, so the bar
    // text and icon colours painted later come from other numbers when it is left out.
    if (photo == WithPhoto::yes)
        draw_photo(canvas, random, photo_x + 24, top + 24, photo_w - 48, photo_y + photo_h - top - 48);

    // Top bar and dock last, over everything.
    canvas.fill(0, 0, w, 48, {30, 30, 34});
    text.line(24, 13, sx(0.2), {235, 235, 235});
    text.line(w - sx(0.12), 13, sx(0.1), {235, 235, 235});
    const int dock_w = sx(0.4), dock_x = (w - dock_w) / 2, dock_y = h - 112;
    // Blended rather than filled, so the windows below show through the dock.
    for (int y = dock_y; y < h - 12; ++y) {
        for (int x = dock_x; x < dock_x + dock_w; ++x) canvas.blend(x, y, {240, 240, 245}, 0.35f);
    }
    // An icon is drawn only if all its 80 pixels fit before the dock's right end.
    for (int icon = 0, x = dock_x + 20; x + 80 < dock_x + dock_w; ++icon, x += 100) {
        canvas.fill(x, dock_y + 10, 80, 80,
                    Rgb{static_cast<float>(random.between(40, 250)), static_cast<float>(random.between(40, 250)),
                        static_cast<float>(random.between(40, 250))});
    }
    return image;
}

// Uses a generator of its own, so the picture depends only on the size and not on how the desktop
// is drawn.
RgbImage make_photo(std::uint32_t width, std::uint32_t height) {
    RgbImage image{width, height, std::vector<std::uint8_t>(std::size_t{width} * height * 3)};
    Canvas canvas(image);
    Random random(0xf070);
    draw_photo(canvas, random, 0, 0, canvas.width(), canvas.height());
    return image;
}

}  // namespace screencapture::scene
