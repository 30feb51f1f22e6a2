#pragma once

#include <string>
#include <string_view>

namespace thumbnails {

// The MD5 digest of the bytes as 32 lowercase hexadecimal digits. Thumbnail files are named by it, as
// every program sharing the desktop's thumbnail cache names them; it is not used for anything secret.
[[nodiscard]] std::string md5_hex(std::string_view bytes);

}  // namespace thumbnails
