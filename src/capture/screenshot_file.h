#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace capture {

// The temporary file one capture's tool writes into, "quorvix_{ms}.png" in a shared folder such as
// /tmp. Anyone may create files there, so the name alone proves nothing: the file is created here,
// exclusively and readable by this user only, before the tool runs, and a name that is already
// taken (a planted link, say) is refused rather than followed. It holds a picture of the screen, so
// it is removed when this object goes, whatever the capture's outcome.
class ScreenshotFile {
public:
    // The error names the file and gives the system's description.
    [[nodiscard]] static std::expected<ScreenshotFile, std::string> create(const std::filesystem::path& folder,
                                                                           std::uint64_t milliseconds);
    ScreenshotFile(ScreenshotFile&& other) noexcept;
    ScreenshotFile& operator=(ScreenshotFile&&) = delete;
    ScreenshotFile(const ScreenshotFile&) = delete;
    ScreenshotFile& operator=(const ScreenshotFile&) = delete;
    ~ScreenshotFile();

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

    // The whole file as the tool left it; a symbolic link in its place is not followed.
    [[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> read() const;

private:
    explicit ScreenshotFile(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

// Whole milliseconds since 1970-01-01 UTC; 0 when the clock is set before that.
[[nodiscard]] std::uint64_t milliseconds_since_epoch();

}  // namespace capture
