#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace history {

// New content for a file, written under a name of its own in the same folder ("{name}.new-{hex}")
// until it replaces the file in one rename. Dropped without `replace`, it is removed again.
class StagedFile {
public:
    [[nodiscard]] static std::expected<StagedFile, std::string> write_beside(const std::filesystem::path& target,
                                                                             std::span<const std::uint8_t> bytes);

    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    // Puts the new content in the target's place; the error is the system's description.
    [[nodiscard]] std::expected<void, std::string> replace(const std::filesystem::path& target);

    [[nodiscard]] const std::filesystem::path& path() const { return m_path; }

private:
    explicit StagedFile(std::filesystem::path path) : m_path(std::move(path)) {}
    std::filesystem::path m_path;
};

// Whether a file name is one that `StagedFile` gives, so that leftovers of a stopped program can be
// recognised.
[[nodiscard]] bool is_staged_file_name(std::string_view name);

}  // namespace history
