/*
 * Sends the capture commands through a command table and checks the JSON replies, with a fake tool
 * and a fake window list standing in for the desktop. The fixture registers the commands in its
 * constructor; a test then prepares the tool or the list and calls a command by name.
 */
#include "capture/capture_commands.h"

#include <gtest/gtest.h>

#include "testing/fake_tool.h"
#include "testing/fake_window_list.h"

namespace capture {
namespace {

using bridge::BodyKind;

class CaptureCommands : public ::testing::Test {
protected:
    // Neither a grabber nor a window picker is given, so pictures come from the fake tool and the
    // active window from the fake list.
    CaptureCommands() { register_capture_commands(m_table, m_windows, {.environment = m_bench.environment()}); }

    bridge::Reply call(std::string_view command, std::string_view body = "{}") const {
        return m_table.dispatch(command, body, BodyKind::Json);
    }

    // The commands keep a reference to the window list, so the table is declared last and
    // destroyed first.
    testing::FakeToolBench m_bench;
    testing::FakeWindowList m_windows;
    bridge::CommandTable m_table;
};

TEST_F(CaptureCommands, TheFullScreenTravelsAsAByteArrayAndIgnoresStrayArguments) {
    // The tool's fourth argument is the file to write. Its two bytes come back as the numbers 65
    // and 66, although they are no PNG.
    m_bench.install_tool("printf 'AB' > \"$4\"");
    const auto reply = call("capture_fullscreen", R"({"x": 1})");
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, "[65,66]");
}

TEST_F(CaptureCommands, RegionArgumentsAreDecodedInOrderBeforeAnyCapture) {
    m_bench.install_tool("exit 1");
    // The third body has a bad width and a bad height; only `width` is named, because decoding
    // stops at the first failure.
    const struct {
        const char* body;
        const char* error_start;
    } cases[] = {
        {R"({"x": -5, "y": 0, "width": 1, "height": 1})", "\"invalid args `x` for command `capture_region`: "},
        {R"({"x": 0, "width": 1, "height": 1})",
         "\"invalid args `y` for command `capture_region`: command capture_region missing required key y\""},
        {R"({"x": 0, "y": 0, "width": 1.5, "height": "1"})", "\"invalid args `width` for command `capture_region`: "},
        {R"({"x": 0, "y": 0, "width": 1})",
         "\"invalid args `height` for command `capture_region`: command capture_region missing required key height\""},
    };
    for (const auto& c : cases) {
        const auto reply = call("capture_region", c.body);
        EXPECT_FALSE(reply.ok);
        EXPECT_TRUE(reply.json.starts_with(c.error_start)) << reply.json;
    }
    EXPECT_EQ(m_bench.log(), "") << "no capture is taken";

    // With good arguments the same tool does run, so the empty log above is due to the arguments.
    const auto ran = call("capture_region", R"({"x": 0, "y": 0, "width": 1, "height": 1})");
    EXPECT_EQ(ran.json, R"("screencapture exited with non-zero status")");
}

TEST_F(CaptureCommands, TheActiveWindowAndThePrivacyPaneAnswer) {
    m_windows.windows = std::vector<platform::WindowListEntry>{{.title = "Quorvix"}};
    EXPECT_EQ(call("capture_active_window").json, R"("No active window found")");
    EXPECT_EQ(m_windows.calls, 1);

    const auto pane = call("open_screen_recording_settings");
    EXPECT_TRUE(pane.ok);
    EXPECT_EQ(pane.json, "null");
}

}  // namespace
}  // namespace capture
