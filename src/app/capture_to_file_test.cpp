/*
 * Runs capture_to_file with fake grabs that log each call and answer with a preset result, so no
 * screen is needed. The command lines go through the real parser, and what was written is read
 * back from a temporary folder or a pipe. The tests cover the order of wait and grab, and what
 * becomes of the destination when a step fails.
 */
#include "capture_to_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace app {
namespace {

namespace fs = std::filesystem;

// Gives an empty text for a file that cannot be opened.
std::string read_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class CaptureToFileTest : public ::testing::Test {
protected:
    // The process id keeps test programs running at the same time out of each other's folder.
    fs::path folder = fs::temp_directory_path() / ("qv-capture-to-file-" + std::to_string(::getpid()));
    std::vector<std::string> calls;
    // The fakes read this when they are called, so a test can still replace it with an error after
    // the fixture is built.
    std::expected<PngBytes, std::string> next = PngBytes{'P', 'N', 'G'};
    ScreenGrabs grabs{
        .full =
            [this] {
                calls.push_back("full");
                return next;
            },
        .region =
            [this](const Geometry& g) {
                calls.push_back("region " + std::to_string(g.width) + "x" + std::to_string(g.height) + "+" +
                                std::to_string(g.x) + "+" + std::to_string(g.y));
                return next;
            },
        .wait = [this](unsigned seconds) { calls.push_back("wait " + std::to_string(seconds)); },
    };

    void SetUp() override { fs::create_directories(folder); }
    void TearDown() override { fs::remove_all(folder); }

    CommandLine line(std::vector<std::string> arguments) {
        auto parsed = parse_command_line(arguments);
        // ASSERT_TRUE cannot be used here, since it returns without a value.
        EXPECT_TRUE(parsed) << parsed.error();
        return *parsed;
    }
};

TEST_F(CaptureToFileTest, WaitsGrabsAndWritesTheFile) {
    std::string out = (folder / "a.png").string();
    // Descriptor -1 makes a write to standard output fail, so success shows that the bytes took
    // the file's path.
    ASSERT_TRUE(capture_to_file(line({"capture", "region", "--output", out, "--geometry", "3x4+1+2", "--delay", "2"}),
                                grabs, -1));
    // The log proves that the wait came first and that the geometry reached the grab with width,
    // height, x and y in their places.
    EXPECT_EQ(calls, (std::vector<std::string>{"wait 2", "region 3x4+1+2"}));
    EXPECT_EQ(read_text(out), "PNG");
}

TEST_F(CaptureToFileTest, AFailedGrabLeavesAnExistingFileAsItWas) {
    std::string out = (folder / "keep.png").string();
    std::ofstream(out) << "earlier";
    next = std::unexpected("screencapture exited with non-zero status");
    auto written = capture_to_file(line({"capture", "full", "--output", out}), grabs, -1);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "screencapture exited with non-zero status");
    EXPECT_EQ(read_text(out), "earlier");
}

TEST_F(CaptureToFileTest, StandardOutputIsTheDescriptorKeptForIt) {
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    // Three bytes fit in the pipe's buffer, so the write does not block although nobody is reading
    // yet.
    ASSERT_TRUE(capture_to_file(line({"capture", "full", "--output", "-"}), grabs, pipe_ends[1]));
    close(pipe_ends[1]);
    // Zero-filled, so the three bytes read form a terminated string.
    char buffer[8] = {};
    EXPECT_EQ(read(pipe_ends[0], buffer, sizeof buffer), 3);
    close(pipe_ends[0]);
    EXPECT_EQ(std::string(buffer), "PNG");
}

TEST_F(CaptureToFileTest, AnUnwritableDestinationIsReported) {
    // The parent folders do not exist, and O_CREAT makes only the file itself.
    std::string out = (folder / "no" / "such" / "a.png").string();
    auto written = capture_to_file(line({"capture", "full", "--output", out}), grabs, -1);
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error(), "cannot create " + out + ": No such file or directory");
}

}  // namespace
}  // namespace app
