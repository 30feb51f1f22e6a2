/*
 * Runs the settings functions against real files in a temporary home and compares both the
 * returned record and the bytes left on disk. One literal text of the default file is the
 * reference, and settings_text derives variants from it by replacing the URL and at most one other
 * passage. The tests cover first start, migration of the retired URL, decoding errors, saving, and
 * paths that are not ordinary files. Failing reads are also checked for leaving the user's file as
 * it was.
 */
#include "storage/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app_config.h"
#include "storage/test_home.h"

namespace {

using storage::testing::TempHome;

// Spelled out by hand and not produced by format_settings_file, so a change in key order,
// indentation or the final newline makes a test fail. The text has 12 lines, which the line
// numbers in the expected parser errors depend on.
const std::string default_file_text = std::string(
                                          "{\n"
                                          "  \"save_folder\": null,\n"
                                          "  \"auto_copy_clipboard\": true,\n"
                                          "  \"start_on_login\": false,\n"
                                          "  \"show_toolbar_on_start\": true,\n"
                                          "  \"hotkeys\": {\n"
                                          "    \"region\": \"Ctrl+Shift+S\",\n"
                                          "    \"fullscreen\": \"Ctrl+Shift+F\",\n"
                                          "    \"active_window\": \"Ctrl+Shift+W\"\n"
                                          "  },\n"
                                          "  \"quorvix_url\": \"") +
                                      app_config::default_service_base_url + "\"\n}";

// A settings file in the program's own format, with `quorvix_url` and one other line changed.
std::string settings_text(std::string_view url, std::string_view replace = {}, std::string_view with = {}) {
    std::string text = default_file_text;
    const std::string default_url = app_config::default_service_base_url;
    // The passage must occur in the text: find would otherwise give npos, and replace throws
    // std::out_of_range for that position. Only the first occurrence is changed.
    text.replace(text.find(default_url), default_url.size(), url);
    if (!replace.empty()) text.replace(text.find(replace), replace.size(), with);
    return text;
}

// GoogleTest builds a new fixture object for each test, so each one starts with its own home and
// no application folder in it.
class StorageSettings : public ::testing::Test {
protected:
    // Built from the TempHome root and not from the environment, so it keeps naming the same file
    // after a test changes XDG_DATA_HOME.
    [[nodiscard]] std::filesystem::path file() const { return m_home.app_dir() / "settings.json"; }
    void write(const std::string& text) const { TempHome::write_file(file(), text); }
    [[nodiscard]] std::string read() const { return TempHome::read_file(file()); }

    TempHome m_home;
};

TEST_F(StorageSettings, FirstStartCreatesTheFolderAndWritesTheDefaultsByteForByte) {
    // Must come before get_settings, which creates the folder while resolving the config
    // directory.
    ASSERT_FALSE(std::filesystem::exists(m_home.app_dir()));
    auto settings = storage::get_settings();
    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_EQ(*settings, storage::default_settings());
    EXPECT_FALSE(settings->save_folder.has_value());
    EXPECT_TRUE(settings->auto_copy_clipboard);
    EXPECT_FALSE(settings->start_on_login);
    EXPECT_TRUE(settings->show_toolbar_on_start);
    EXPECT_EQ(settings->quorvix_url, app_config::default_service_base_url);
    EXPECT_EQ(read(), default_file_text);
}

TEST_F(StorageSettings, OnlyTheExactRetiredUrlIsMigratedAndOnlyThenIsTheFileRewritten) {
    const std::string retired = app_config::retired_service_base_url;
    std::string upper = retired;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    struct Case {
        std::string stored;
        std::string returned;
    };
    // Only the first entry equals the retired URL exactly. A trailing slash, other letter case or
    // a leading space is enough to make the stored text count as the user's own.
    const Case cases[] = {
        {retired, app_config::default_service_base_url},
        {retired + "/", retired + "/"},
        {upper, upper},
        {" " + retired, " " + retired},
        {"http://localhost:8080", "http://localhost:8080"},
    };
    for (const auto& c : cases) {
        // The flag is set to true, the opposite of its default, so a migration that wrote plain
        // defaults in place of the user's record would be caught.
        const std::string original = settings_text(c.stored, "\"start_on_login\": false", "\"start_on_login\": true");
        write(original);
        auto settings = storage::get_settings();
        ASSERT_TRUE(settings.has_value()) << settings.error();
        EXPECT_EQ(settings->quorvix_url, c.returned) << c.stored;
        EXPECT_TRUE(settings->start_on_login) << "other values stay as they were";
        if (c.returned == c.stored) {
            EXPECT_EQ(read(), original) << "a file that needs no migration is not rewritten";
        } else {
            EXPECT_EQ(read(), settings_text(c.returned, "\"start_on_login\": false", "\"start_on_login\": true"));
            // Once migrated, the next read finds nothing to do.
            EXPECT_EQ(storage::get_settings().value().quorvix_url, c.returned);
        }
    }
}

TEST_F(StorageSettings, MissingSaveFolderReadsAsNullButOtherMissingKeysFailAndLeaveTheFile) {
    // The whole line goes, with its comma and newline, so the rest is still valid JSON and only
    // the missing key is tested.
    write(settings_text(app_config::default_service_base_url, "  \"save_folder\": null,\n", ""));
    auto settings = storage::get_settings();
    ASSERT_TRUE(settings.has_value()) << settings.error();
    EXPECT_FALSE(settings->save_folder.has_value());

    const std::string without_toolbar_flag =
        settings_text(app_config::default_service_base_url, "  \"show_toolbar_on_start\": true,\n", "");
    write(without_toolbar_flag);
    auto broken = storage::get_settings();
    ASSERT_FALSE(broken.has_value());
    // The parser accepts this text; the error comes from decoding the record, and it names the
    // field and the record type.
    EXPECT_EQ(broken.error(), "Failed to parse settings: missing field `show_toolbar_on_start` in AppSettings");
    EXPECT_EQ(read(), without_toolbar_flag);
}

TEST_F(StorageSettings, UnreadableFilesFailWithTheParserOrSystemDescription) {
    const std::string url = app_config::default_service_base_url;
    const std::pair<std::string, std::string> cases[] = {
        {settings_text(url, "\"hotkeys\": {", "\"hotkeys\": {},\n  \"hotkeys\": {"),
         "Failed to parse settings: duplicate key `hotkeys` at line 7 column 3"},
        {settings_text(url, "\"auto_copy_clipboard\": true", "\"auto_copy_clipboard\": \"yes\""),
         "Failed to parse settings: invalid type: string \"yes\", expected a boolean for field `auto_copy_clipboard` "
         "in AppSettings"},
        {settings_text(url, "\"region\": \"Ctrl+Shift+S\"", "\"region\": 5"),
         "Failed to parse settings: invalid type: integer `5`, expected a string for field `region` in "
         "HotkeySettings"},
        {settings_text(url, "\"save_folder\": null", "\"save_folder\": false"),
         "Failed to parse settings: invalid type: boolean `false`, expected a string for field `save_folder` in "
         "AppSettings"},
        {"[]", "Failed to parse settings: invalid type: sequence, expected struct AppSettings"},
        {"", "Failed to parse settings: EOF while parsing a value at line 1 column 1"},
        {default_file_text + "\n}", "Failed to parse settings: trailing characters at line 13 column 1"},
        {"{\"save_folder\": \"\xFF\"}", "Failed to read settings: stream did not contain valid UTF-8"},
    };
    for (const auto& [text, error] : cases) {
        write(text);
        auto settings = storage::get_settings();
        ASSERT_FALSE(settings.has_value()) << text;
        EXPECT_EQ(settings.error(), error);
        EXPECT_EQ(read(), text) << "a file that cannot be read is left alone";
    }
}

TEST_F(StorageSettings, UnknownKeysAreReadAndDroppedByTheNextSave) {
    // The first brace followed by a newline is the one that opens the file, so the extra key lands
    // at the top level and not inside hotkeys.
    write(settings_text(app_config::default_service_base_url, "{\n", "{\n  \"theme\": {\"dark\": true},\n"));
    auto settings = storage::get_settings();
    ASSERT_TRUE(settings.has_value()) << settings.error();
    // AppSettings has no place for the unknown key, so writing the record back yields the default
    // text again.
    ASSERT_TRUE(storage::save_settings(*settings).has_value());
    EXPECT_EQ(read(), default_file_text);
}

TEST_F(StorageSettings, SavedRecordsReadBackAndReplaceTheWholeFile) {
    storage::AppSettings settings = storage::default_settings();
    // The quotes in the folder name make the test cover escaping in the writer and unescaping in
    // the parser.
    settings.save_folder = "/home/someone/Pictures \"shots\"";
    settings.auto_copy_clipboard = false;
    settings.hotkeys.region = "not checked at all";
    settings.quorvix_url = "https://example.test";
    // The old file is made longer than the new text, so bytes left over from it would show up in
    // the comparison below.
    write(default_file_text + std::string(500, ' '));
    ASSERT_TRUE(storage::save_settings(settings).has_value());
    EXPECT_EQ(storage::get_settings().value(), settings);
    EXPECT_EQ(read(), storage::format_settings_file(settings));
    EXPECT_NE(read().find("\"save_folder\": \"/home/someone/Pictures \\\"shots\\\"\",\n"), std::string::npos);
    // Written through a temporary file that is renamed: nothing else is left in the folder.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(m_home.app_dir())) ++entries;
    // A temporary file left behind would raise the count to 2.
    EXPECT_EQ(entries, 1u);
}

TEST_F(StorageSettings, AFileThatCannotBeExaminedIsReportedNotReplacedByDefaults) {
    std::filesystem::create_directories(m_home.app_dir());
    // The link's target is its own name, so following it never ends and the system reports a loop.
    // The file's existence cannot be decided then, which differs from a missing file.
    std::filesystem::create_symlink("settings.json", file());
    EXPECT_EQ(storage::get_settings().error(), "Failed to read settings: Too many levels of symbolic links");
    EXPECT_TRUE(std::filesystem::is_symlink(file()));

    // A link to nothing is a missing file: the defaults take its place.
    std::filesystem::remove(file());
    std::filesystem::create_symlink("nowhere.json", file());
    EXPECT_EQ(storage::get_settings().value(), storage::default_settings());
    EXPECT_EQ(read(), default_file_text);
}

TEST_F(StorageSettings, FileSystemFailuresCarryTheirPrefixes) {
    // Creates a folder that bears the settings file's own name. It exists, so no defaults are
    // written, and the failure comes from the read.
    std::filesystem::create_directories(file());
    EXPECT_EQ(storage::get_settings().error(), "Failed to read settings: Is a directory");
    EXPECT_EQ(storage::save_settings(storage::default_settings()).error(), "Failed to write settings: Is a directory");

    TempHome::write_file(m_home.root() / "plain-file", "x");
    // Here the base is itself a plain file, so the application folder cannot be made beneath it.
    // Both functions pass the folder error on as it is, without their own read or write prefix.
    setenv("XDG_DATA_HOME", (m_home.root() / "plain-file").c_str(), 1);
    EXPECT_EQ(storage::get_settings().error(), "Failed to create config dir: Not a directory");
    EXPECT_EQ(storage::save_settings(storage::default_settings()).error(),
              "Failed to create config dir: Not a directory");
}

}  // namespace

namespace {

// Shares the home setup of the other fixture but has no read or write helpers, as its test creates
// the odd files directly.
class StorageSettingsFiles : public ::testing::Test {
protected:
    [[nodiscard]] std::filesystem::path file() const { return m_home.app_dir() / "settings.json"; }
    TempHome m_home;
};

TEST_F(StorageSettingsFiles, WhatIsNotARegularFileOfReasonableSizeIsReportedNotRead) {
    std::filesystem::create_directories(m_home.app_dir());
    // A pipe would hold the start (and the single-instance lock) forever; a link to /dev/zero would
    // exhaust the memory; a file of megabytes is no settings file of ours.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    EXPECT_EQ(storage::get_settings().error(), "Failed to read settings: not a regular file");
    // The name must be free before the next file is put there, because create_symlink fails on an
    // existing entry.
    std::filesystem::remove(file());
    std::filesystem::create_symlink("/dev/zero", file());
    EXPECT_EQ(storage::get_settings().error(), "Failed to read settings: not a regular file");
    std::filesystem::remove(file());
    // 2 << 20 is 2097152 spaces, twice the limit of 1048576 bytes. Trailing spaces are legal in
    // JSON, so the size alone is the reason for refusal.
    TempHome::write_file(file(), default_file_text + std::string(2 << 20, ' '));
    EXPECT_EQ(storage::get_settings().error(), "Failed to read settings: file too large");
}

}  // namespace
