/*
 * Calls tell_once on a real temporary folder, first where the record can be made and then where it
 * cannot, counting the calls.
 */
#include "wayland_shortcut_notice.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

namespace platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

TEST(ShortcutNotice, IsToldOnceAFolderAndStillToldWhenItCannotBeRecorded) {
    const fs::path folder = fs::temp_directory_path() / ("notice-test-" + std::to_string(getpid()));
    fs::create_directories(folder);
    int told = 0;
    for (int start = 0; start < 3; ++start) tell_once(folder, [&] { ++told; });
    EXPECT_EQ(told, 1);
    EXPECT_TRUE(fs::is_regular_file(folder / shortcut_notice_file_name));

    // The parent folder is missing, so open fails with ENOENT, not EEXIST, and the notice is
    // given.
    told = 0;
    tell_once(folder / "missing-folder", [&] { ++told; });
    EXPECT_EQ(told, 1);
    fs::remove_all(folder);
}

}  // namespace
}  // namespace platform::linux_desktop
