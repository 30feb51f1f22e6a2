#pragma once

#include <expected>
#include <string>
#include <vector>

namespace app {

// The image files an "open" request names, as absolute paths: relative ones are taken from the
// launch's working folder. Each must be a regular file that starts like an image we can show (PNG,
// JPEG, GIF, WebP or BMP). The first that is not fails the whole request, naming it, so that a typing
// slip opens nothing rather than part of what was meant.
[[nodiscard]] std::expected<std::vector<std::string>, std::string> resolve_image_files(
    const std::vector<std::string>& files, const std::string& working_directory);

}  // namespace app
