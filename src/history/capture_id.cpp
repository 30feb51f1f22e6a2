/*
 * Builds an id from 16 random bytes by fixing the version and variant bits and writing 32 hex
 * digits with four hyphens.
 */
#include "history/capture_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace history {

std::expected<std::string, std::string> new_capture_id() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        // getrandom may deliver fewer bytes than asked or be interrupted by a signal, so each pass
        // requests just the remainder.
        const ssize_t got = ::getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::string("Failed to draw a capture id: ") + std::strerror(errno));
        }
        filled += static_cast<std::size_t>(got);
    }
    // Only the high bits are overwritten: AB in byte 6 becomes 4B, and FF in byte 8 becomes BF.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);

    static constexpr char digits[] = "0123456789abcdef";
    std::string id;
    id.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) id.push_back('-');
        id.push_back(digits[bytes[i] >> 4]);
        id.push_back(digits[bytes[i] & 0x0F]);
    }
    return id;
}

}  // namespace history
