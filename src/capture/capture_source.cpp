/*
 * Turns a request for the screen, a region or a rectangle into PNG bytes. The capture functions
 * share one path: ask the grabber for its layout, work out the rectangle in screen coordinates,
 * and let `grab_png` grab and encode it. An empty optional from `grab_png` sends them on to the
 * screencapture tool; an engaged one, picture or error, is the answer. A grabber-only source ends
 * with an error before the tool is reached.
 */
#include "capture/capture_source.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>

#include "capture/png_settings.h"

namespace capture {
namespace {

const std::string kZeroSize = "PNG encode failed: image has zero width or height";

const std::string kNoScreen = "the screen cannot be read";

// A grab in this process encoded as a PNG; nothing when the grab failed, so that the tool can try, unless
// the grabber is the only source.
std::optional<std::expected<Bytes, std::string>> grab_png(const CaptureSource& source, const platform::ScreenRect& rect,
                                                          image::PngColor color) {
    // The callers have checked that the grabber is not null.
    auto grabbed = source.grabber->grab(rect, color);
    if (!grabbed && source.grabber_only) return std::unexpected(grabbed.error());
    if (!grabbed) return std::nullopt;
    auto png = image::encode_png(std::move((*grabbed)->raster()), grab_png_options(rect.width, rect.height, color));
    // An encoding failure is an answer, not an empty optional, so the tool does not run after it.
    if (!png) return std::unexpected("PNG encode failed: " + png.error());
    const auto bytes = png->bytes();
    return Bytes(bytes.begin(), bytes.end());
}

}  // namespace

// The edges are computed in 64 bits, because a signed 32-bit corner plus an unsigned 32-bit size
// may not fit in 32. For x 900 and width 100 against bounds from 960 to 1920, left is 960, right
// is 1000 and the width 40.
platform::ScreenRect intersect(const platform::ScreenRect& rect, const platform::ScreenRect& bounds) {
    const std::int64_t left = std::max<std::int64_t>(rect.x, bounds.x);
    const std::int64_t top = std::max<std::int64_t>(rect.y, bounds.y);
    const std::int64_t right = std::min(std::int64_t{rect.x} + rect.width, std::int64_t{bounds.x} + bounds.width);
    const std::int64_t bottom = std::min(std::int64_t{rect.y} + rect.height, std::int64_t{bounds.y} + bounds.height);
    // Edges that merely touch count as empty. Returning here also keeps a negative difference out
    // of the unsigned casts below.
    if (right <= left || bottom <= top)
        return {.x = static_cast<std::int32_t>(left), .y = static_cast<std::int32_t>(top)};
    return {.x = static_cast<std::int32_t>(left),
            .y = static_cast<std::int32_t>(top),
            .width = static_cast<std::uint32_t>(right - left),
            .height = static_cast<std::uint32_t>(bottom - top)};
}

std::expected<Bytes, std::string> capture_fullscreen(const CaptureSource& source) {
    if (source.grabber != nullptr) {
        if (const auto layout = source.grabber->layout()) {
            if (auto png = grab_png(source, layout->primary, image::PngColor::rgb)) {
                return std::move(*png);
            }
        }
    }
    // A grabber-only source gets here only without a grabber or a layout, since a failed grab has
    // already returned its own error.
    if (source.grabber_only) return std::unexpected(kNoScreen);
    return screencapture::screencapture_full(source.environment);
}

std::expected<Bytes, std::string> capture_region(const CaptureSource& source, const Region& region) {
    if (source.grabber != nullptr) {
        if (const auto layout = source.grabber->layout()) {
            const Region crop = clamp_region(region, layout->primary.width, layout->primary.height);
            if (crop.width == 0 || crop.height == 0) return std::unexpected(kZeroSize);
            // The crop is measured from the primary monitor's corner: with that at x 960, a crop
            // at x 100 is grabbed at 1060.
            const platform::ScreenRect rect{.x = layout->primary.x + static_cast<std::int32_t>(crop.x),
                                            .y = layout->primary.y + static_cast<std::int32_t>(crop.y),
                                            .width = crop.width,
                                            .height = crop.height};
            if (auto png = grab_png(source, rect, image::PngColor::rgba)) return std::move(*png);
        }
    }
    if (source.grabber_only) return std::unexpected(kNoScreen);
    // The tool is handed the region as asked, not the crop, which exists only when there is a
    // layout.
    return screencapture::screencapture_region(source.environment, region);
}

std::expected<Bytes, std::string> capture_screen_rect(const CaptureSource& source, const platform::ScreenRect& rect) {
    const auto layout = source.grabber != nullptr ? source.grabber->layout() : std::nullopt;
    if (layout) {
        // Clipping to the whole screen, not to the primary monitor, lets a window on another
        // monitor be grabbed where it lies.
        const platform::ScreenRect visible = intersect(rect, layout->screen);
        if (visible.width == 0 || visible.height == 0) return std::unexpected(kZeroSize);
        if (auto png = grab_png(source, visible, image::PngColor::rgba)) {
            return std::move(*png);
        }
    }
    if (source.grabber_only) return std::unexpected(kNoScreen);
    // The tool's picture is the primary monitor; without a layout its origin is taken as the screen's.
    const platform::ScreenRect primary =
        layout ? layout->primary : platform::ScreenRect{.width = UINT32_MAX / 2, .height = UINT32_MAX / 2};
    const platform::ScreenRect visible = intersect(rect, primary);
    if (visible.width == 0 || visible.height == 0) return std::unexpected(kZeroSize);
    // `visible` starts at or after the primary's corner, so neither difference is negative. A
    // window at x 800, 300 wide, with the primary at 960 becomes x 0 and width 140.
    return screencapture::screencapture_region(source.environment,
                                               Region{.x = static_cast<std::uint32_t>(visible.x - primary.x),
                                                      .y = static_cast<std::uint32_t>(visible.y - primary.y),
                                                      .width = visible.width,
                                                      .height = visible.height});
}

}  // namespace capture
