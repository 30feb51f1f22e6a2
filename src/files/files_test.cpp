/*
 * Runs the save and read functions on real files, with a temporary folder for each test, and
 * compares whole error texts, so that both the prefix and the reason are fixed. The cases go from
 * round trips and failing steps to pipes, devices, the size limit and unusable paths. scan_folder
 * is called here only for its refusal of such paths.
 */
#include "files/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "db/testing.h"
#include "files/file_io.h"

namespace {

using db::testing::error_of;

const std::vector<std::uint8_t> some_bytes{'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};

TEST(SaveCaptureToFile, CreatesMissingFoldersAndReplacesOldContent) {
    db::testing::TempFolder temp;
    const auto target = (temp.path() / "new" / "deeper" / "export.txt").string();
    ASSERT_TRUE(files::save_capture_to_file(some_bytes, target));
    // The empty fallback turns a failed read into a plain mismatch, as `some_bytes` is not empty.
    EXPECT_EQ(files::read_file_bytes(target).value_or(std::vector<std::uint8_t>{}), some_bytes);

    // Two bytes over nine: if the old content were not cut off, seven old bytes would follow them.
    const std::vector<std::uint8_t> shorter{1, 2};
    ASSERT_TRUE(files::save_capture_to_file(shorter, target));
    EXPECT_EQ(files::read_file_bytes(target).value_or(std::vector<std::uint8_t>{}), shorter);
}

TEST(SaveCaptureToFile, FailuresNameTheStepThatFailed) {
    db::testing::TempFolder temp;
    // A regular file used as a parent folder, so creating "blocker/sub" must fail before anything
    // is opened for writing.
    const auto blocker = temp.path() / "blocker";
    ASSERT_TRUE(files::save_capture_to_file(some_bytes, blocker.string()));
    EXPECT_EQ(error_of(files::save_capture_to_file(some_bytes, (blocker / "sub" / "x.png").string())),
              "Failed to create directory: Not a directory");
    // Here the parent exists, so the folder step passes and the write itself fails on the folder.
    EXPECT_EQ(error_of(files::save_capture_to_file(some_bytes, temp.path().string())),
              "Failed to save file: Is a directory");
}

TEST(ReadFileBytes, ReturnsTheWholeFileOrNamesThePath) {
    db::testing::TempFolder temp;
    const auto empty = (temp.path() / "empty").string();
    ASSERT_TRUE(files::save_capture_to_file({}, empty));
    // The fallback is not empty here, so a failed read cannot pass for an empty file.
    EXPECT_EQ(files::read_file_bytes(empty).value_or(some_bytes), std::vector<std::uint8_t>{});

    // 3,145,745 bytes, which is no multiple of the reader's 4096-byte spare buffer; neighbouring
    // bytes differ (0, 31, 62 and so on), so shifted content shows up as well as a wrong length.
    std::vector<std::uint8_t> large(3 * 1024 * 1024 + 17);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 31);
    const auto big = (temp.path() / "big").string();
    ASSERT_TRUE(files::save_capture_to_file(large, big));
    EXPECT_EQ(files::read_file_bytes(big).value_or(std::vector<std::uint8_t>{}), large);

    const auto missing = (temp.path() / "missing.png").string();
    EXPECT_EQ(error_of(files::read_file_bytes(missing)),
              "Failed to read file " + missing + ": No such file or directory");
    // A folder can be opened for reading on Linux, so this text comes from the check on the open
    // descriptor.
    EXPECT_EQ(error_of(files::read_file_bytes(temp.path().string())),
              "Failed to read file " + temp.path().string() + ": Is a directory");
}

}  // namespace

namespace {

// A named pipe in the folder: opening it for reading or writing waits for the other end, unless
// the opener takes care not to.
std::filesystem::path make_fifo(const std::filesystem::path& folder) {
    const auto fifo = folder / "pipe.png";
    // gtest's ASSERT macros need a function returning void, so this helper aborts instead.
    if (::mkfifo(fifo.c_str(), 0600) != 0) std::abort();
    return fifo;
}

TEST(ReadFileBytes, OnlyRegularFilesAreReadAndNeverWaitedFor) {
    db::testing::TempFolder temp;
    const std::string fifo = make_fifo(temp.path()).string();
    const std::string zero = "/dev/zero";
    for (const auto& path : {fifo, zero, (temp.path() / "link-to-zero").string()}) {
        // The link is made just before its own turn. Opening follows it, so it is judged by the
        // device it leads to and not as a link.
        if (path.ends_with("link-to-zero")) std::filesystem::create_symlink(zero, path);
        EXPECT_EQ(error_of(files::read_file_bytes(path)), "Failed to read file " + path + ": not a regular file");
    }
}

TEST(ReadFileBytes, FilesLargerThanTheLimitAreRefusedBeforeTheyAreRead) {
    db::testing::TempFolder temp;
    // Sparse: it takes no room on the disk, and reading it whole would take 513 MiB of memory.
    const auto sparse = (temp.path() / "sparse.png").string();
    ASSERT_TRUE(files::save_capture_to_file({}, sparse));
    // One byte past the limit, 536,870,913 bytes, is the smallest size that must be refused.
    std::filesystem::resize_file(sparse, files::largest_byte_result + 1);
    EXPECT_EQ(error_of(files::read_file_bytes(sparse)), "Failed to read file " + sparse + ": file too large");

    std::filesystem::resize_file(sparse, 16);
    // The limit itself is still allowed: 16 bytes pass with a limit of 16 and fail with 15. The
    // one-byte fallback keeps a failed read from matching the expected size.
    EXPECT_EQ(files::read_whole_file(sparse, 16).value_or(std::vector<std::uint8_t>{1}).size(), 16u);
    EXPECT_EQ(error_of(files::read_whole_file(sparse, 15)), "file too large");
}

TEST(PathArguments, PathsWithANulOrWithoutARootAreRefusedWithTheCommandsText) {
    db::testing::TempFolder temp;
    // The explicit length of 18 keeps the NUL and the ".png" after it; without it the string would
    // end at the NUL and name an ordinary absolute path.
    const std::string with_nul = std::string("/etc/hostname\0.png", 18);
    const std::string relative = "exported-by-a-test.png";
    const std::string dot_relative = "./exported-by-a-test.png";
    struct Case {
        std::string path;
        std::string reason;
    };
    for (const auto& [path, reason] :
         {Case{with_nul, "the path holds a NUL character"}, Case{relative, "the path is not absolute"},
          Case{dot_relative, "the path is not absolute"}, Case{"", "the path is not absolute"}}) {
        EXPECT_EQ(error_of(files::read_file_bytes(path)), "Failed to read file " + path + ": " + reason);
        EXPECT_EQ(error_of(files::save_capture_to_file(some_bytes, path)), "Failed to save file: " + reason);
        // The scan gives the same text for each of these reasons, unlike the two calls above.
        EXPECT_EQ(error_of(files::scan_folder(path)), "Not a directory: " + path);
    }
    EXPECT_FALSE(std::filesystem::exists(relative)) << "nothing is written into the working folder";
}

TEST(SaveCaptureToFile, OnlyRegularFilesAreWrittenAndNeverWaitedFor) {
    db::testing::TempFolder temp;
    const std::string fifo = make_fifo(temp.path()).string();
    // The pipe has no reader, so this text depends on the look at the path before the open, which
    // would otherwise fail with a different error.
    EXPECT_EQ(error_of(files::save_capture_to_file(some_bytes, fifo)), "Failed to save file: not a regular file");
    EXPECT_EQ(error_of(files::save_capture_to_file(some_bytes, "/dev/null")),
              "Failed to save file: not a regular file");
}

}  // namespace
