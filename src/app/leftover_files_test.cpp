/*
 * Fills a temporary folder and a temporary home with files that differ in name, age, type and
 * owner, runs one cleanup over them, and checks which are left. The places come from the program
 * itself, so its real name tests are exercised, with only the shared folder replaced.
 */
#include "app/leftover_files.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "db/testing.h"
#include "storage/test_home.h"

namespace {

namespace fs = std::filesystem;

TEST(LeftoverFiles, OnlyOldPlainFilesOfOursThatAreKnownByNameGo) {
    db::testing::TempFolder temp;
    storage::testing::TempHome home;
    const auto tmp = temp.path() / "tmp";
    const auto data = home.app_dir();
    fs::create_directories(tmp);
    fs::create_directories(data / "captures");
    const auto now = std::chrono::system_clock::now();
    const auto write = [&](const fs::path& path, std::chrono::seconds age) {
        std::ofstream(path) << "x";
        fs::last_write_time(path, fs::file_time_type::clock::now() - age);
    };
    // These ages lie on either side of the default minimum of one minute, which the call below
    // leaves in force.
    const std::chrono::seconds old{120};
    const std::chrono::seconds young{5};

    struct Case {
        fs::path path;
        std::chrono::seconds age;
        bool goes;
    };
    const std::vector<Case> cases{
        {tmp / "quorvix_1765900000000.png", old, true},
        {tmp / "quorvix_1765900000001.png", young, false},  // a capture going on right now
        {tmp / "quorvix_notes.png", old, false},
        {tmp / "other_1765900000000.png", old, false},
        {data / "settings.json.tmp-0123456789abcdef", old, true},
        {data / "device_id.tmp-fedcba9876543210", old, true},
        {data / "settings.json.tmp-0123", old, false},
        {data / "settings.json", old, false},
        {data / "captures" / "quorvix-a.png.new-0123456789abcdef", old, true},
        {data / "captures" / "quorvix-a.png", old, false},
    };
    for (const auto& c : cases) write(c.path, c.age);
    // A link named like a screen grab is not followed, and the file it leads to stays.
    write(temp.path() / "precious", old);
    fs::create_symlink(temp.path() / "precious", tmp / "quorvix_1765900000002.png");
    // Another user's grab in the shared /tmp is theirs.
    const bool can_give_away = ::geteuid() == 0;
    if (can_give_away) {
        write(tmp / "quorvix_1765900000003.png", old);
        ASSERT_EQ(::chown((tmp / "quorvix_1765900000003.png").c_str(), 65534, 65534), 0);
    }

    // The program's own places, with the shared temporary folder stood in for by one of the test's.
    auto places = app::program_leftover_places();
    // Three places mean that a data folder was found. The first must be /tmp before it is
    // replaced, so that the cleanup does not run over the real one.
    ASSERT_EQ(places.size(), 3u);
    ASSERT_EQ(places[0].folder, "/tmp");
    places[0].folder = tmp;
    const std::size_t removed = app::remove_leftover_files(places, now);

    std::size_t expected_removed = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(fs::exists(c.path), !c.goes) << c.path;
        expected_removed += c.goes ? 1 : 0;
    }
    // Four of the ten rows go. An exact count also shows that nothing outside the table was
    // removed.
    EXPECT_EQ(removed, expected_removed);
    EXPECT_TRUE(fs::exists(temp.path() / "precious"));
    // Had the link been followed, it would have looked like an old regular file of ours and been
    // deleted itself.
    EXPECT_TRUE(fs::is_symlink(tmp / "quorvix_1765900000002.png"));
    if (can_give_away) {
        EXPECT_TRUE(fs::exists(tmp / "quorvix_1765900000003.png"));
    }
}

}  // namespace
