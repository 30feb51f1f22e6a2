#pragma once

// Reading the body of a request to our page scheme, within a limit.

#include <gio/gio.h>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>

namespace platform::linux_desktop {

// The largest body a page may send: a byte array in JSON takes up to four characters a byte, so
// this carries a 128 MiB picture (more than an uncompressed 8K screenshot) with room to spare, while
// a runaway body cannot take the program's memory with it.
inline constexpr std::size_t largest_request_body = std::size_t{512} << 20;

// The whole body, or the error text for a body longer than `limit`. A length the request announces
// is believed only to refuse early and to reserve room; reading stops as soon as the limit is passed,
// so no more than `limit` bytes are ever held. A stream that fails part way ends the body there.
[[nodiscard]] std::expected<std::string, std::string> read_request_body(GInputStream* stream,
                                                                        std::optional<std::size_t> announced_length,
                                                                        std::size_t limit = largest_request_body);

}  // namespace platform::linux_desktop
