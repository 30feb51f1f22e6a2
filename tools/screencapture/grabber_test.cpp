// The screencapture executable end to end, against private Xvfb servers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "image/testing/reference_png.h"
#include "monitor_area.h"
#include "process.h"
#include "randr_monitors.h"
#include "root_painter.h"
#include "scene.h"
#include "temp_dir.h"
#include "xvfb_server.h"

namespace screencapture {
namespace {

namespace fs = std::filesystem;
using image::testing::DecodeAs;
using testing::XvfbServer;

// The path comes in as a macro, and the tests start the built executable as a separate process.
const std::string kTool = SCREENCAPTURE_PATH;

// Whether the tool shares the server's IPC namespace. System V shared memory ids mean nothing
// outside their own namespace, so a server cannot attach a segment that the tool made in a private
// one.
enum class Ipc { shared, private_namespace };

// Gives each test its own directory and holds the full check of one grab: prepare the file, run
// the tool, then compare mode, format, size and pixels with the painted pattern.
class Grabber : public ::testing::Test {
protected:
    // An empty path means that the directory could not be made; a fatal failure here keeps the
    // test body from running.
    void SetUp() override { ASSERT_FALSE(m_dir.path().empty()); }

    // The file as the program prepares it before running the tool: created exclusively, mode 0600, empty.
    [[nodiscard]] std::string prepared_file() const {
        // The name is the same on each call and O_EXCL refuses a file that exists, so a test that
        // grabs several times must remove the file between grabs.
        const std::string file = m_dir.file("quorvix_1.png");
        const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        EXPECT_GE(fd, 0);
        close(fd);
        return file;
    }

    // Runs the tool on a screen painted with the pattern and expects an RGB PNG of exactly the pattern's
    // pixels in `area` of the screen (or within `tolerance` of them, for a screen's own rounding).
    void expect_grab_of_pattern(const std::string& display, const Area& area, int tolerance, Ipc ipc) const {
        const std::string file = prepared_file();
        std::string program = kTool;
        std::vector<std::string> arguments = {"-x", "-t", "png", file};
        // The tool becomes an argument of unshare, giving "unshare --ipc TOOL -x -t png FILE".
        if (ipc == Ipc::private_namespace) {
            program = "/usr/bin/unshare";
            arguments.insert(arguments.begin(), {"--ipc", kTool});
        }
        const auto outcome = testing::run_program(program, arguments, display);
        // The tool starts its own messages with "screencapture: ", so this prefix means that
        // unshare itself failed, for example for lack of rights. Only this case is passed over:
        // the plain return lets the caller's loop go on with the next one.
        if (ipc == Ipc::private_namespace && outcome.error_output.starts_with("unshare: ")) {
            std::cerr << "skipped: cannot make an IPC namespace here: " << outcome.error_output;
            remove(file.c_str());
            return;
        }
        ASSERT_EQ(outcome.exit_status, 0) << outcome.error_output;
        EXPECT_EQ(outcome.error_output, "");

        struct stat info {};
        ASSERT_EQ(stat(file.c_str(), &info), 0);
        // The mask drops the file type bits. The tool has to fill the prepared file without
        // widening its permissions.
        EXPECT_EQ(info.st_mode & 07777, 0600u);
        const auto bytes = image::testing::read_file(file);
        // Removed before the contents are judged, so that a file that does not decode is not in
        // the way of the next case.
        remove(file.c_str());
        ASSERT_TRUE(bytes.has_value());
        const auto decoded = image::testing::decode_png(*bytes, DecodeAs::rgb);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        // Colour type 2 is PNG's plain RGB, without palette or alpha.
        EXPECT_EQ(decoded->colour_type, 2);
        const auto width = static_cast<std::uint32_t>(area.width);
        const auto height = static_cast<std::uint32_t>(area.height);
        // The sizes must match before the loop starts, because the index into the pixels is
        // computed from the expected width.
        ASSERT_EQ(decoded->width, width);
        ASSERT_EQ(decoded->height, height);
        int mismatches = 0;
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // The pattern is addressed in root coordinates. For an area starting at x 1920,
                // the image's first column is compared with pattern column 1920, so a grab of the
                // right size from the wrong place fails.
                const auto expected = scene::pattern_pixel(static_cast<std::uint32_t>(area.x) + x,
                                                           static_cast<std::uint32_t>(area.y) + y);
                for (std::size_t channel = 0; channel < 3; ++channel) {
                    // Three bytes per pixel, row after row: with a width of 641, channel 1 of
                    // pixel 2,1 is at (641 + 2) * 3 + 1 = 1930.
                    const int got = decoded->pixels[(std::size_t{y} * width + x) * 3 + channel];
                    // The count goes up only when a channel is out of tolerance, because && skips
                    // the right side otherwise. The first five are reported one by one; the rest
                    // only add to the total checked after the loop.
                    if (std::abs(got - expected[channel]) > tolerance && mismatches++ < 5) {
                        ADD_FAILURE() << "pixel " << x << "," << y << " channel " << channel << ": " << got
                                      << " instead of " << int{expected[channel]};
                    }
                }
            }
        }
        EXPECT_EQ(mismatches, 0);
    }

    testing::TempDir m_dir;
};

// Reads "641x479x24" as 641 by 479 and ignores the depth; x and y stay 0, so the result is the
// whole screen. It returns a value, which rules out ASSERT, hence the EXPECT.
[[nodiscard]] Area screen_area(const std::string& screen) {
    Area area;
    EXPECT_EQ(std::sscanf(screen.c_str(), "%dx%d", &area.width, &area.height), 2) << screen;
    return area;
}

struct ScreenCase {
    const char* what;
    const char* screen;
    std::vector<std::string> server_arguments;
    int tolerance;  // how far a channel may be from the pattern after the screen's own rounding
    Ipc ipc = Ipc::shared;
};

// The pattern is painted on the root window and must come back pixel for pixel (or within the rounding of
// a screen with fewer bits per channel): through shared memory, from a server without MIT-SHM, and from
// a server that offers MIT-SHM but cannot attach the tool's segment, as a remote server does (the tool
// then runs in its own IPC namespace). The server's one monitor covers its screen; a server without RandR
// lists no monitor at all.
TEST_F(Grabber, WritesTheWholeScreenAsAnRgbPngOfExactlyItsPixels) {
    // The tolerance of 4 follows from five-bit channels: 32 levels over 0 to 255 lie about 8.2
    // apart, so rounding to the nearest is off by at most 4. Ten bits per channel lose nothing of
    // an 8-bit value, so the 30-bit screen must match exactly.
    const ScreenCase cases[] = {
        {"shared memory", "641x479x24", {}, 0},
        {"without MIT-SHM", "641x479x24", {"-extension", "MIT-SHM"}, 0},
        {"in another IPC namespace", "641x479x24", {}, 0, Ipc::private_namespace},
        {"without RandR", "641x479x24", {"-extension", "RANDR"}, 0},
        {"30-bit", "333x201x30", {}, 0},
        {"16-bit", "333x201x16", {}, 4},
        {"15-bit", "333x201x15", {}, 4},
    };
    for (const ScreenCase& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.what);
        // Each case gets its own server, which has to stay alive until the grab at the end of the
        // iteration is done.
        auto server = XvfbServer::start(c.screen, c.server_arguments);
        ASSERT_TRUE(server.has_value()) << server.error();
        const auto painted = scene::paint_root(server->display(), scene::make_pattern);
        ASSERT_TRUE(painted.has_value()) << painted.error();
        expect_grab_of_pattern(server->display(), screen_area(c.screen), c.tolerance, c.ipc);
    }
}

// Xvfb has one output; a monitor given it is the one GTK lists, and the region overlay covers the primary
// of those. Monitors defined without an output are left out by GTK, so the grab must pass over them too.
TEST_F(Grabber, TakesOnlyThePrimaryMonitorWhereverItLies) {
    using testing::MonitorDefinition;
    const MonitorDefinition left_none{"left", Area{0, 0, 1920, 1080}};
    const MonitorDefinition right_none{"right", Area{1920, 0, 1920, 1080}};
    const MonitorDefinition right_primary{"right", Area{1920, 0, 1920, 1080}, true, Outputs::some};
    // The expected area is in root coordinates and also says which part of the pattern must come
    // back. The members with defaults come last, so that plain cases can leave them out.
    struct Case {
        const char* what;
        const char* screen;
        std::vector<MonitorDefinition> monitors;
        Area expected;
        std::vector<std::string> server_arguments;
        int tolerance = 0;
        Ipc ipc = Ipc::shared;
    };
    // In the last case the monitor spans x 2000 to 5000 and y 500 to 1300. The screen ends at 3840
    // and 1080, which leaves 1840 by 580. In the case with no primary flagged, the left monitor is
    // listed first but has no output, so the right one is taken.
    const Case cases[] = {
        {"the primary on the right", "3840x1080x24", {left_none, right_primary}, right_primary.area},
        {"the primary on the right, without MIT-SHM",
         "3840x1080x24",
         {left_none, right_primary},
         right_primary.area,
         {"-extension", "MIT-SHM"}},
        {"the primary on the right, in another IPC namespace",
         "3840x1080x24",
         {left_none, right_primary},
         right_primary.area,
         {},
         0,
         Ipc::private_namespace},
        {"no primary flagged: the first monitor with an output",
         "3840x1080x24",
         {left_none, {"right", Area{1920, 0, 1920, 1080}, false, Outputs::some}},
         right_primary.area},
        {"a primary without an output: the output's own monitor, the whole screen",
         "3840x1080x24",
         {left_none, {"right", Area{1920, 0, 1920, 1080}, true, Outputs::none}},
         Area{0, 0, 3840, 1080}},
        {"an odd-sized primary away from both edges on a 16-bit screen",
         "1500x1000x16",
         {{"top", Area{0, 0, 640, 300}}, {"middle", Area{700, 300, 641, 479}, true, Outputs::some}},
         Area{700, 300, 641, 479},
         {},
         4},
        {"an odd-sized primary away from both edges, without MIT-SHM",
         "1500x1000x24",
         {{"middle", Area{700, 300, 641, 479}, true, Outputs::some}},
         Area{700, 300, 641, 479},
         {"-extension", "MIT-SHM"}},
        {"a primary reaching past the screen: the part on it",
         "3840x1080x24",
         {{"big", Area{2000, 500, 3000, 800}, true, Outputs::some}},
         Area{2000, 500, 1840, 580}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.screen) + " " + c.what);
        auto server = XvfbServer::start(c.screen, c.server_arguments);
        ASSERT_TRUE(server.has_value()) << server.error();
        // The monitors and the pattern must both be in place before the tool runs, since it looks
        // at the screen just once.
        const auto defined = testing::define_monitors(server->display(), c.monitors);
        ASSERT_TRUE(defined.has_value()) << defined.error();
        const auto painted = scene::paint_root(server->display(), scene::make_pattern);
        ASSERT_TRUE(painted.has_value()) << painted.error();
        expect_grab_of_pattern(server->display(), c.expected, c.tolerance, c.ipc);
    }
}

TEST_F(Grabber, BadArgumentsFailWithTheUsageAndWriteNothing) {
    const std::vector<std::string> cases[] = {
        {},
        {"-x", "-t", "jpg", m_dir.file("shot.jpg")},
        {"-x", "-C", m_dir.file("shot.png")},
        {"-x", "-t", "png", m_dir.file("a.png"), m_dir.file("b.png")},
    };
    for (const auto& arguments : cases) {
        // No display is given, and the status is still 2: the arguments are checked before the
        // display is opened, which would have failed with 1.
        const auto outcome = testing::run_program(kTool, arguments, std::nullopt);
        EXPECT_EQ(outcome.exit_status, 2);
        EXPECT_TRUE(outcome.error_output.starts_with("screencapture: ")) << outcome.error_output;
        EXPECT_NE(outcome.error_output.find("usage: screencapture [-x] [-t png] file\n"), std::string::npos)
            << outcome.error_output;
    }
    // Covers the whole directory, so a file under any of the names above would be noticed.
    EXPECT_TRUE(fs::is_empty(m_dir.path()));
}

TEST_F(Grabber, WithoutAUsableDisplayItFailsAndCreatesNothing) {
    const std::string file = m_dir.file("shot.png");
    struct Case {
        std::optional<std::string> display;
        std::string error;
    };
    // An unset DISPLAY is reported as an empty name, while a name that leads to no server is
    // repeated in the message.
    const Case cases[] = {
        {std::nullopt, "screencapture: cannot open display \"\"\n"},
        {":4095", "screencapture: cannot open display \":4095\"\n"},
    };
    for (const Case& c : cases) {
        const auto outcome = testing::run_program(kTool, {"-x", "-t", "png", file}, c.display);
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_EQ(outcome.error_output, c.error);
    }
    // The output file is opened only after a capture has succeeded, so a failure before that
    // leaves no new file behind.
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(Grabber, AScreenWithoutTrueColourIsReportedAsAFailure) {
    // An 8-bit screen uses a palette, so its pixels have no colour masks to split them by. The
    // grab itself works and the conversion after it fails, as the message's prefix shows.
    auto server = XvfbServer::start("64x48x8");
    ASSERT_TRUE(server.has_value()) << server.error();
    const auto outcome = testing::run_program(kTool, {"-x", "-t", "png", prepared_file()}, server->display());
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.error_output,
              "screencapture: cannot convert the screen: unsupported colour masks (not a true-colour visual)\n");
}

TEST_F(Grabber, AnUnwritablePathFailsWithTheSystemsReason) {
    auto server = XvfbServer::start("64x48x24");
    ASSERT_TRUE(server.has_value()) << server.error();
    // The directory "missing" is never made, so opening the file fails. A working server is needed
    // to get that far, because writing comes after the capture.
    const std::string file = m_dir.file("missing/shot.png");
    const auto outcome = testing::run_program(kTool, {"-x", "-t", "png", file}, server->display());
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_EQ(outcome.error_output, "screencapture: cannot open " + file + ": No such file or directory\n");
}

}  // namespace
}  // namespace screencapture
