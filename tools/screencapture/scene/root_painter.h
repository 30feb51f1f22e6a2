#pragma once

#include <expected>
#include <functional>
#include <string>

#include "scene.h"

namespace screencapture::scene {

// Makes a picture the root window's background on the named display ($DISPLAY when empty), so that it
// stays on screen after this client leaves. `make` is given the screen's size. Each channel is reduced
// to the width of the visual's masks (a 16-bit screen keeps 5 or 6 bits).
[[nodiscard]] std::expected<void, std::string> paint_root(
    const std::string& display_name, const std::function<RgbImage(std::uint32_t width, std::uint32_t height)>& make);

}  // namespace screencapture::scene
