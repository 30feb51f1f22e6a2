/*
 * Checks how the application folder is named, where it is placed and which error text each getter
 * gives. The tests that touch the file system first create a TempHome, which points HOME and
 * XDG_DATA_HOME into a fresh folder, and then change XDG_DATA_HOME to steer the lookup. They need
 * not undo that, since the TempHome destructor restores both variables.
 */
#include "storage/locations.h"

#include <gtest/gtest.h>

#include "storage/test_home.h"

namespace {

using storage::testing::TempHome;

TEST(StorageLocations, FolderNameJoinsTheNonEmptyPartsWithSpacesAsHyphens) {
    EXPECT_EQ(storage::application_folder_name("com", "quorvix", "Quorvix Vidirir"), "com.quorvix.Quorvix-Vidirir");
    EXPECT_EQ(storage::application_folder_name("", "Big Org", "An App"), "Big-Org.An-App");
    EXPECT_EQ(storage::application_folder_name("org", "", "App"), "org.App");
}

TEST(StorageLocations, TheFolderFollowsXdgDataHomeOnlyWhenItIsAbsolute) {
    TempHome home;
    struct Case {
        std::optional<std::string> xdg;
        std::filesystem::path expected;
    };
    // Only the first value is absolute and used as given. The relative, empty and unset ones all
    // fall back to HOME, which TempHome has set to its root.
    const Case cases[] = {
        {(home.root() / "xdg").string(), home.root() / "xdg" / "com.quorvix.Quorvix-Vidirir"},
        {"relative/data", home.root() / ".local" / "share" / "com.quorvix.Quorvix-Vidirir"},
        {"", home.root() / ".local" / "share" / "com.quorvix.Quorvix-Vidirir"},
        {std::nullopt, home.root() / ".local" / "share" / "com.quorvix.Quorvix-Vidirir"},
    };
    for (const auto& c : cases) {
        if (c.xdg)
            setenv("XDG_DATA_HOME", c.xdg->c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
        auto config = storage::get_config_dir();
        auto data = storage::get_data_dir();
        ASSERT_TRUE(config.has_value()) << config.error();
        ASSERT_TRUE(data.has_value()) << data.error();
        EXPECT_EQ(*config, c.expected);
        EXPECT_EQ(*data, c.expected);
        EXPECT_TRUE(std::filesystem::is_directory(c.expected));
    }
}

TEST(StorageLocations, CapturesFolderIsCreatedAndGivenAsText) {
    TempHome home;
    auto captures = storage::get_captures_dir();
    ASSERT_TRUE(captures.has_value()) << captures.error();
    EXPECT_EQ(*captures, (home.app_dir() / "captures").string());
    EXPECT_TRUE(std::filesystem::is_directory(home.app_dir() / "captures"));
    // Asking again is no error.
    EXPECT_EQ(storage::captures_dir_path().value(), home.app_dir() / "captures");
}

TEST(StorageLocations, FoldersThatCannotBeCreatedAreReportedWithTheirOwnPrefix) {
    TempHome home;
    TempHome::write_file(home.root() / "plain-file", "x");
    // A path below a regular file cannot be created, even by root, which makes the failure
    // independent of permissions.
    setenv("XDG_DATA_HOME", (home.root() / "plain-file" / "data").c_str(), 1);
    EXPECT_EQ(storage::get_config_dir().error(), "Failed to create config dir: Not a directory");
    EXPECT_EQ(storage::get_data_dir().error(), "Failed to create data dir: Not a directory");
    // The captures getter fails while resolving the data folder, so the data prefix shows and not
    // the captures one.
    EXPECT_EQ(storage::get_captures_dir().error(), "Failed to create data dir: Not a directory");

    // This is the value TempHome set at first, so app_dir() is right again. write_file creates the
    // application folder as the parent and puts a plain file where the captures folder should go.
    setenv("XDG_DATA_HOME", (home.root() / "data").c_str(), 1);
    TempHome::write_file(home.app_dir() / "captures", "not a folder");
    auto captures = storage::captures_dir_path();
    ASSERT_FALSE(captures.has_value());
    EXPECT_EQ(captures.error().rfind("Failed to create captures dir: ", 0), 0u) << captures.error();
}

TEST(StorageLocations, APathThatIsNotUtf8IsShownWithReplacementCharacters) {
    TempHome home;
    // A lone E9 byte is legal in a Linux file name but is not UTF-8. The folder is created with
    // that byte, and only the returned text carries EF BF BD, the encoding of U+FFFD.
    setenv("XDG_DATA_HOME", (home.root() / "caf\xE9").c_str(), 1);
    auto captures = storage::get_captures_dir();
    ASSERT_TRUE(captures.has_value()) << captures.error();
    EXPECT_EQ(*captures, home.root().string() + "/caf\xEF\xBF\xBD/com.quorvix.Quorvix-Vidirir/captures");
}

}  // namespace
