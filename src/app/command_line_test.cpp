/*
 * Checks how a start's argument words become a CommandLine, and the exact error text when they
 * cannot. The tests hand literal words to the parser and compare the action and fields of the
 * returned value, or its error. Tables of cases share one loop, so a new rule usually needs only
 * one more row. The readers for geometry texts and file addresses are also called directly, since
 * they have edge cases of their own.
 */
#include "command_line.h"

#include <gtest/gtest.h>

namespace app {
namespace {

using Action = CommandLine::Action;

// Deep links are kept exactly as typed and in their order, and the action stays Run: an address
// alone does not select an action of its own.
TEST(CommandLine, RecognisesOptionsAndDeepLinks) {
    auto line = parse_command_line({"--automation", "quorvix://auth", "quorvix:auth"});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->action, Action::Run);
    EXPECT_TRUE(line->automation);
    // The parentheses around the vector are needed, because the preprocessor would otherwise split
    // the macro's arguments at the comma inside the braces.
    EXPECT_EQ(line->deep_links, (std::vector<std::string>{"quorvix://auth", "quorvix:auth"}));

    // Schemes are case-insensitive: the desktop may hand the address over as the user typed it.
    EXPECT_EQ(parse_command_line({"QUORVIX://auth"})->deep_links, (std::vector<std::string>{"QUORVIX://auth"}));

    EXPECT_EQ(parse_command_line({"--version"})->action, Action::PrintVersion);
    EXPECT_EQ(parse_command_line({"-h"})->action, Action::PrintHelp);
    // Help wins here even though no capture kind is named, which would otherwise be an error.
    EXPECT_EQ(parse_command_line({"capture", "--help"})->action, Action::PrintHelp);
}

TEST(CommandLine, RefusesUnknownArguments) {
    auto line = parse_command_line({"--frobnicate"});
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error(), "unknown argument: --frobnicate");
    // An address of another scheme is refused too, not kept as a deep link or taken for a file
    // name.
    EXPECT_FALSE(parse_command_line({"https://example.com"}));
}

// Without --output the action is Capture. The cases put the options before and after the kind, use
// both the "--delay 5" and "--delay=3" spellings, and include 3600, the longest delay that is
// still accepted.
TEST(CommandLine, CaptureRequestsForTheRunningProgram) {
    struct Case {
        std::vector<std::string> arguments;
        CaptureKind kind;
        unsigned delay;
    };
    for (const Case& c : std::vector<Case>{
             {{"capture", "region"}, CaptureKind::Region, 0},
             {{"capture", "full", "--delay", "5"}, CaptureKind::Full, 5},
             {{"capture", "--delay=3", "window"}, CaptureKind::Window, 3},
             {{"--automation", "capture", "full", "--delay", "3600"}, CaptureKind::Full, 3600},
         }) {
        auto line = parse_command_line(c.arguments);
        // The text after the assertion is evaluated only when it fails, so error() is read only
        // when there is no value. Indexing word 1 relies on every case having at least two words.
        ASSERT_TRUE(line) << c.arguments[1] << ": " << line.error();
        EXPECT_EQ(line->action, Action::Capture);
        EXPECT_EQ(line->capture_kind, c.kind);
        EXPECT_EQ(line->delay_seconds, c.delay);
    }
    EXPECT_EQ(capture_trigger_payload(CaptureKind::Region), "region");
    // The payload word differs from the command-line word here: "full" is typed, "fullscreen" is
    // sent.
    EXPECT_EQ(capture_trigger_payload(CaptureKind::Full), "fullscreen");
    EXPECT_EQ(capture_trigger_payload(CaptureKind::Window), "window");
}

// Giving --output turns the action from Capture into CaptureToFile. A full capture leaves the
// geometry unset, while a region capture must bring one, as there is no window to drag it out in.
TEST(CommandLine, CapturesWrittenToAFile) {
    auto full = parse_command_line({"capture", "full", "--output", "-"});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->action, Action::CaptureToFile);
    EXPECT_EQ(full->output, "-");
    EXPECT_FALSE(full->geometry);

    auto region = parse_command_line({"capture", "region", "--output=shot.png", "--geometry", "640x480+10+20"});
    ASSERT_TRUE(region);
    EXPECT_EQ(region->action, Action::CaptureToFile);
    EXPECT_EQ(region->output, "shot.png");
    EXPECT_EQ(region->geometry, (Geometry{.x = 10, .y = 20, .width = 640, .height = 480}));
}

// Messages are compared whole, so rewording one in the parser means changing it here. For the
// delay, 3601 is one past the limit, and 99999999999 does not fit 32 bits yet must give the same
// range message instead of wrapping round.
TEST(CommandLine, RefusesCaptureLinesThatCannotBeCarriedOut) {
    struct Case {
        std::vector<std::string> arguments;
        std::string error;
    };
    for (const Case& c : std::vector<Case>{
             {{"capture"}, "capture needs a kind: region, full or window"},
             {{"capture", "screen"}, "unknown capture kind: screen (region, full or window)"},
             {{"capture", "full", "region"}, "capture takes one kind, not also region"},
             {{"capture", "full", "--delay"}, "--delay needs a value"},
             {{"capture", "full", "--delay", "-1"}, "invalid delay: -1 (whole seconds from 0 to 3600)"},
             {{"capture", "full", "--delay", "2.5"}, "invalid delay: 2.5 (whole seconds from 0 to 3600)"},
             {{"capture", "full", "--delay", "3601"}, "invalid delay: 3601 (whole seconds from 0 to 3600)"},
             {{"capture", "full", "--delay", "99999999999"},
              "invalid delay: 99999999999 (whole seconds from 0 to 3600)"},
             {{"capture", "full", "--output="}, "--output needs a file name, or - for standard output"},
             {{"capture", "full", "--quiet"}, "unknown option for capture: --quiet"},
             {{"capture", "window", "--output", "a.png"},
              "capture window cannot write a file; use full, or region with --geometry"},
             {{"capture", "region", "--output", "a.png"}, "capture region --output needs --geometry WxH+X+Y"},
             {{"capture", "region", "--geometry", "1x1+0+0"},
              "--geometry needs --output (without it the region is dragged out on the screen)"},
             {{"capture", "full", "--output", "a.png", "--geometry", "1x1+0+0"},
              "--geometry belongs to region captures"},
             {{"open"}, "open needs at least one image file"},
             {{"open", ""}, "open was given an empty file name"},
             {{"file://example.com/a.png"}, "not a local file: file://example.com/a.png"},
         }) {
        auto line = parse_command_line(c.arguments);
        // Stops the test when a line is wrongly accepted, since error() may not be read from a
        // result that holds a value. The expected message tells which case it was.
        ASSERT_FALSE(line) << c.error;
        EXPECT_EQ(line.error(), c.error);
    }
}

TEST(CommandLine, GeometryTakesWidthHeightAndOffsets) {
    // The size comes first in the text but last in the struct: 1x2 gives width 1 and height 2,
    // then +3+4 gives x 3 and y 4.
    EXPECT_EQ(parse_geometry("1x2+3+4"), (Geometry{.x = 3, .y = 4, .width = 1, .height = 2}));
    // The whole text must match: missing or extra offsets, minus signs, a capital X and spaces at
    // either end are refused. 4294967296 is one more than std::uint32_t can hold.
    for (const char* bad :
         {"", "640x480", "640x480+0", "0x480+0+0", "640x0+0+0", "640x480-1+0", "640x480+0+-1", "x480+0+0",
          "640x480+0+0+0", "640X480+0+0", " 640x480+0+0", "640x480+0+0 ", "4294967296x1+0+0"}) {
        auto geometry = parse_geometry(bad);
        ASSERT_FALSE(geometry) << bad;
        EXPECT_EQ(geometry.error(), "invalid geometry: " + std::string{bad} + " (WxH+X+Y, e.g. 640x480+0+0)");
    }
}

TEST(CommandLine, OpensFilesNamedOrHandedOverAsFileAddresses) {
    // The word "--help" is a file name here, although it asks for the help text after capture.
    auto named = parse_command_line({"open", "a.png", "--help", "/tmp/b.png"});
    ASSERT_TRUE(named);
    EXPECT_EQ(named->action, Action::Open);
    EXPECT_EQ(named->files, (std::vector<std::string>{"a.png", "--help", "/tmp/b.png"}))
        << "after open every word is a file name";

    // File addresses select Open without the word "open" before them. %20 becomes a space, and the
    // host localhost is dropped from the path.
    auto handed = parse_command_line({"file:///home/u/My%20Shots/a.png", "file://localhost/tmp/b.png"});
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->action, Action::Open);
    EXPECT_EQ(handed->files, (std::vector<std::string>{"/home/u/My Shots/a.png", "/tmp/b.png"}));
}

TEST(CommandLine, FileAddressesDecodeToLocalPathsOnly) {
    // %2F becomes a slash and %25 a percent sign, while the query and fragment are cut off.
    // Decoding happens once, so the resulting "%c" stays as it is.
    EXPECT_EQ(path_of_file_uri("file:///a%2Fb%25c.png?x#y"), "/a/b%c.png");
    // Refused in turn: another host, no slashes after the scheme, another scheme, an encoded NUL,
    // an escape cut short and one with digits that are not hexadecimal.
    for (const char* refused :
         {"file://host/a.png", "file:a.png", "http:///a.png", "file:///a%00b.png", "file:///a%2", "file:///a%zz.png"})
        EXPECT_FALSE(path_of_file_uri(refused)) << refused;
}

}  // namespace
}  // namespace app
