/*
 * Writes new content to a randomly named file next to its target, then renames it over the target.
 * Both names lie in one folder, so the rename stays within a file system and readers see either
 * the old content or the new. A non-empty m_path means that this object still owns a file to
 * remove.
 */
#include "history/staged_file.h"

#include <sys/random.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "files/file_io.h"

namespace history {

namespace {

constexpr std::string_view staged_marker = ".new-";

std::string random_hex() {
    std::array<unsigned char, 8> random{};
    if (::getrandom(random.data(), random.size(), 0) != static_cast<ssize_t>(random.size())) random.fill(0);
    constexpr std::string_view hex = "0123456789abcdef";
    std::string text;
    for (unsigned char b : random) {
        text += hex[b >> 4];
        text += hex[b & 0xF];
    }
    return text;
}

}  // namespace

std::expected<StagedFile, std::string> StagedFile::write_beside(const std::filesystem::path& target,
                                                                std::span<const std::uint8_t> bytes) {
    std::filesystem::path staged = target;
    staged += std::string(staged_marker) + random_hex();
    if (auto written = files::write_whole_file(staged, bytes); !written) {
        // A failed write may leave part of the file behind. The removal's own error is dropped so
        // that the caller gets the write error.
        std::error_code ignored;
        std::filesystem::remove(staged, ignored);
        return std::unexpected(written.error());
    }
    return StagedFile(std::move(staged));
}

StagedFile::StagedFile(StagedFile&& other) noexcept : m_path(std::move(other.m_path)) {
    // A moved-from path has no guaranteed value; without the clear, the source's destructor could
    // delete the file the new object owns.
    other.m_path.clear();
}

StagedFile::~StagedFile() {
    if (m_path.empty()) return;
    std::error_code ignored;
    std::filesystem::remove(m_path, ignored);
}

std::expected<void, std::string> StagedFile::replace(const std::filesystem::path& target) {
    if (std::rename(m_path.c_str(), target.c_str()) != 0)
        return std::unexpected(std::error_code(errno, std::system_category()).message());
    // Reached only after a successful rename; on failure the path stays set and the destructor
    // removes the staged file.
    m_path.clear();
    return {};
}

bool is_staged_file_name(std::string_view name) {
    // For "a.png.new-0123456789abcdef" the marker is at 5, and 26 - 5 - 5 leaves the 16 characters
    // that random_hex gives. Whether they are hex digits is not checked.
    const auto marker = name.rfind(staged_marker);
    return marker != std::string_view::npos && marker > 0 && name.size() - marker - staged_marker.size() == 16;
}

}  // namespace history
