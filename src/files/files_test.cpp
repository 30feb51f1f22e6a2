#include "files/files.h"

#include <gtest/gtest.h>

#include "db/testing.h"

namespace {

using db::testing::error_of;

const std::vector<std::uint8_t> some_bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};

TEST(SaveCaptureToFile, CreatesMissingFoldersAndReplacesOldContent) {
    db::testing::TempFolder temp;
    const auto target = (temp.path() / "new" / "deeper" / "export.txt").string();
    ASSERT_TRUE(files::save_capture_to_file(some_bytes, target));
    EXPECT_EQ(files::read_file_bytes(target).value_or(std::vector<std::uint8_t>{}), some_bytes);

    const std::vector<std::uint8_t> shorter{1, 2};
    ASSERT_TRUE(files::save_capture_to_file(shorter, target));
    EXPECT_EQ(files::read_file_bytes(target).value_or(std::vector<std::uint8_t>{}), shorter);
}

TEST(SaveCaptureToFile, FailuresNameTheStepThatFailed) {
    db::testing::TempFolder temp;
    const auto blocker = temp.path() / "blocker";
    ASSERT_TRUE(files::save_capture_to_file(some_bytes, blocker.string()));
    EXPECT_EQ(error_of(files::save_capture_to_file(some_bytes, (blocker / "sub" / "x.png").string())),
              "Failed to create directory: Not a directory");
    EXPECT_EQ(error_of(files::save_capture_to_file(some_bytes, temp.path().string())),
              "Failed to save file: Is a directory");
}

TEST(ReadFileBytes, ReturnsTheWholeFileOrNamesThePath) {
    db::testing::TempFolder temp;
    const auto empty = (temp.path() / "empty").string();
    ASSERT_TRUE(files::save_capture_to_file({}, empty));
    EXPECT_EQ(files::read_file_bytes(empty).value_or(some_bytes), std::vector<std::uint8_t>{});

    std::vector<std::uint8_t> large(3 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 31);
    const auto big = (temp.path() / "big").string();
    ASSERT_TRUE(files::save_capture_to_file(large, big));
    EXPECT_EQ(files::read_file_bytes(big).value_or(std::vector<std::uint8_t>{}), large);

    const auto missing = (temp.path() / "missing.png").string();
    EXPECT_EQ(error_of(files::read_file_bytes(missing)),
              "Failed to read file " + missing + ": No such file or directory");
    EXPECT_EQ(error_of(files::read_file_bytes(temp.path().string())),
              "Failed to read file " + temp.path().string() + ": Is a directory");
}

}  // namespace
