/*
 * Runs the capture functions against shell scripts that stand in for the screencapture tool. A
 * bench supplies the search path, a private temporary folder and a fixed clock, so the name of the
 * temporary file is known in advance. The tests check the returned bytes or the exact error, what
 * the tool was given, and that no temporary file is left over.
 */
#include "capture/screencapture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "testing/fake_tool.h"

namespace capture::screencapture {
namespace {

using testing::FakeToolBench;

// Begins like a PNG but holds no picture, so a full capture has to pass the bytes on without
// decoding them. The zero and the values above 127 would show up any handling as text.
const std::vector<std::uint8_t> kScreen = {0x89, 'P', 'N', 'G', 0, 1, 2, 255, 254};

TEST(ScreencaptureFull, RunsTheToolOnAFreshPrivateFileAndReturnsItsBytesUnchanged) {
    FakeToolBench bench;
    const auto screen = bench.write_file("screen.png", kScreen);
    // The arguments are -x, -t, png and the path, so the script finds its output file in "$4".
    bench.install_tool("cat '" + screen.string() + "' > \"$4\"");

    const auto bytes = screencapture_full(bench.environment());
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(*bytes, kScreen);
    // The tool got exactly these arguments, and an empty file only this user may read was waiting.
    EXPECT_EQ(bench.log(), "-x -t png " + bench.expected_file().string() + "\nregular empty file 600\n");
    EXPECT_TRUE(bench.temporary_files().empty());
}

TEST(ScreencaptureFull, EveryFailureHasItsTextAndLeavesNoPictureBehind) {
    struct Case {
        const char* what;
        std::string tool;  // shell text of the fake tool; empty for no tool at all
        std::string error;
    };
    // The last three scripts end successfully but leave nothing, a link or a pipe under the name,
    // so the read has to notice the change. The link and the pipe must be removed afterwards too.
    const Case cases[] = {
        {"no tool on the search path", "", "screencapture failed to launch: No such file or directory"},
        {"a non-zero exit", "cat /dev/null > \"$4\"; exit 3", "screencapture exited with non-zero status"},
        {"ended by a signal", "kill -KILL $$", "screencapture exited with non-zero status"},
        {"the file removed", "rm -f \"$4\"", "Failed to read screenshot file: No such file or directory"},
        {"the file made a symbolic link", "rm -f \"$4\"; ln -s /etc/hostname \"$4\"",
         "Failed to read screenshot file: Too many levels of symbolic links"},
        {"the file made a pipe", "rm -f \"$4\"; mkfifo \"$4\"", "Failed to read screenshot file: not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own bench, so no tool or file carries over; the first case depends on
        // there being no tool.
        FakeToolBench bench;
        if (!c.tool.empty()) bench.install_tool(c.tool);
        const auto bytes = screencapture_full(bench.environment());
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error(), c.error);
        EXPECT_TRUE(bench.temporary_files().empty());
    }
}

TEST(ScreencaptureFull, ANameAlreadyTakenIsNeitherFollowedNorUsed) {
    FakeToolBench bench;
    bench.install_tool("echo overwritten > \"$4\"");
    const auto victim = bench.write_file("victim", kScreen);
    // The fixed clock makes it possible to occupy the very name the capture is about to choose.
    std::filesystem::create_symlink(victim, bench.expected_file());

    const auto bytes = screencapture_full(bench.environment());
    ASSERT_FALSE(bytes.has_value());
    EXPECT_EQ(bytes.error(),
              "screencapture failed to launch: cannot create " + bench.expected_file().string() + ": File exists");
    EXPECT_EQ(bench.log(), "") << "the tool must not run";
    // Writing through the link would have left the 12 bytes of "overwritten" and its newline
    // instead of the original 9.
    EXPECT_EQ(std::filesystem::file_size(victim), kScreen.size());
}

TEST(ScreencaptureFull, TheInstallFolderComesBeforeTheSearchPath) {
    FakeToolBench bench;
    bench.install_tool("echo from-path >> \"$4\"");
    auto environment = bench.environment();
    const auto installed = bench.path("libexec");
    environment.tool_search.install_folder = installed;

    bench.install_tool("echo installed > \"$4\"", installed);
    auto bytes = screencapture_full(environment);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "installed\n");

    // A file there that cannot be run does not count.
    std::filesystem::permissions(installed / "screencapture", std::filesystem::perms::owner_read);
    // The clock has not moved, so the same file name is used again. This works only because the
    // first capture removed its file.
    bytes = screencapture_full(environment);
    ASSERT_TRUE(bytes.has_value()) << bytes.error();
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "from-path\n");
}

TEST(ScreencaptureRegion, ToolFailuresComeFirstThenTheDecoder) {
    FakeToolBench bench;
    EXPECT_EQ(screencapture_region(bench.environment(), {0, 0, 1, 1}).error(),
              "screencapture failed to launch: No such file or directory");
    // This script exits with success, so the capture passes and the failure comes from decoding
    // its text.
    bench.install_tool("echo not a picture > \"$4\"");
    const auto bytes = screencapture_region(bench.environment(), {0, 0, 1, 1});
    ASSERT_FALSE(bytes.has_value());
    EXPECT_TRUE(bytes.error().starts_with("Failed to decode screenshot: ")) << bytes.error();
    EXPECT_TRUE(bench.temporary_files().empty());
}

}  // namespace
}  // namespace capture::screencapture
