#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace storage::testing {

// A fresh folder standing in for the user's home during one test: XDG_DATA_HOME and HOME point
// into it until the object is destroyed, when the earlier values come back and the folder goes.
class TempHome {
public:
    TempHome() : m_saved_xdg(read_env("XDG_DATA_HOME")), m_saved_home(read_env("HOME")) {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-home-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        m_root = pattern;
        setenv("HOME", m_root.c_str(), 1);
        setenv("XDG_DATA_HOME", (m_root / "data").c_str(), 1);
    }
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    ~TempHome() {
        restore_env("XDG_DATA_HOME", m_saved_xdg);
        restore_env("HOME", m_saved_home);
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    // Where the program keeps its files while XDG_DATA_HOME is left as set here.
    [[nodiscard]] std::filesystem::path app_dir() const { return m_root / "data" / "com.quorvix.Quorvix-Vidirir"; }

    static std::string read_file(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    static void write_file(const std::filesystem::path& path, const std::string& content) {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << content;
    }

private:
    static std::optional<std::string> read_env(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }

    static void restore_env(const char* name, const std::optional<std::string>& value) {
        if (value)
            setenv(name, value->c_str(), 1);
        else
            unsetenv(name);
    }

    std::optional<std::string> m_saved_xdg;
    std::optional<std::string> m_saved_home;
    std::filesystem::path m_root;
};

}  // namespace storage::testing
