#include "storage/device_id.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <system_error>

#include "storage/file_io.h"
#include "storage/locations.h"

namespace storage {

namespace {

// An id is 36 characters; the file is kept as found, but one of kilobytes is no id of ours.
constexpr std::size_t largest_device_id_file = 4096;

}  // namespace

std::expected<std::string, std::string> random_uuid_v4() {
    std::array<std::uint8_t, 16> bytes{};
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = getrandom(bytes.data() + filled, bytes.size() - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(std::error_code(errno, std::system_category()).message());
        }
        filled += static_cast<std::size_t>(got);
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    constexpr std::string_view hex = "0123456789abcdef";
    std::string text;
    text.reserve(36);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
        text += hex[bytes[i] >> 4];
        text += hex[bytes[i] & 0x0F];
    }
    return text;
}

std::expected<std::string, std::string> get_device_id() {
    auto data_dir = get_data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    const std::filesystem::path path = *data_dir / "device_id";

    // A new id only where there is none: one that cannot be examined is reported, not replaced,
    // so the device keeps its identity.
    const auto exists = file_exists(path);
    if (!exists) return std::unexpected("Failed to read device ID: " + exists.error());
    if (!*exists) {
        auto id = random_uuid_v4();
        if (!id) return std::unexpected("Failed to write device ID: " + id.error());
        if (auto written = write_file_atomically(path, *id); !written)
            return std::unexpected("Failed to write device ID: " + written.error());
        return id;
    }
    auto text = read_text_file(path, largest_device_id_file);
    if (!text) return std::unexpected("Failed to read device ID: " + text.error());
    return text;
}

}  // namespace storage
