#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

#include "capture/screencapture.h"
#include "temp_dir.h"

namespace capture::testing {

// A workbench for captures without a screen: a folder for fake screencapture tools standing in for
// the search path, and a private temporary folder. Each fake tool logs its arguments and what it
// found at its output path, then runs the given shell text.
class FakeToolBench {
public:
    static constexpr std::uint64_t kNow = 1700000000123;

    FakeToolBench() {
        std::filesystem::create_directories(bin());
        std::filesystem::create_directories(temporary());
    }

    [[nodiscard]] std::filesystem::path bin() const { return m_root.path() / "bin"; }
    [[nodiscard]] std::filesystem::path temporary() const { return m_root.path() / "tmp"; }
    [[nodiscard]] std::filesystem::path expected_file() const {
        return temporary() / ("quorvix_" + std::to_string(kNow) + ".png");
    }
    [[nodiscard]] std::filesystem::path path(const std::string& name) const { return m_root.path() / name; }

    // Installs `bin/screencapture` (or into `folder`) running `body` after the log lines.
    void install_tool(const std::string& body, const std::filesystem::path& folder = {}) const {
        const auto where = folder.empty() ? bin() : folder;
        std::filesystem::create_directories(where);
        const auto tool = where / "screencapture";
        std::ofstream(tool) << "#!/bin/sh\n"
                            << "printf '%s\\n' \"$*\" >> '" << log_path().string() << "'\n"
                            << "stat -c '%F %a' \"$4\" >> '" << log_path().string() << "' 2>&1\n"
                            << body << "\n";
        std::filesystem::permissions(tool, std::filesystem::perms::owner_all);
    }

    // A file the fake tools can copy into place.
    [[nodiscard]] std::filesystem::path write_file(const std::string& name, std::span<const std::uint8_t> bytes) const {
        const auto file = path(name);
        std::ofstream(file, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    [[nodiscard]] screencapture::Environment environment() const {
        return {.tool_search = {.install_folder = std::nullopt, .search_path = bin().string()},
                .temporary_folder = temporary(),
                .now_ms = [] { return kNow; }};
    }

    [[nodiscard]] std::string log() const {
        std::ifstream in(log_path());
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    [[nodiscard]] std::vector<std::string> temporary_files() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(temporary())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

private:
    [[nodiscard]] std::filesystem::path log_path() const { return m_root.path() / "tool.log"; }

    ::screencapture::testing::TempDir m_root;
};

}  // namespace capture::testing
