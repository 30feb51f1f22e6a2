#include "command_line.h"

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(CommandLine, RecognisesOptionsAndDeepLinks) {
    auto line = parse_command_line({"--automation", "quorvix://auth", "quorvix:auth"});
    ASSERT_TRUE(line);
    EXPECT_EQ(line->action, CommandLine::Action::Run);
    EXPECT_TRUE(line->automation);
    EXPECT_EQ(line->deep_links, (std::vector<std::string>{"quorvix://auth", "quorvix:auth"}));

    // Schemes are case-insensitive: the desktop may hand the address over as the user typed it.
    EXPECT_EQ(parse_command_line({"QUORVIX://auth"})->deep_links, (std::vector<std::string>{"QUORVIX://auth"}));

    EXPECT_EQ(parse_command_line({"--version"})->action, CommandLine::Action::PrintVersion);
    EXPECT_EQ(parse_command_line({"-h"})->action, CommandLine::Action::PrintHelp);
}

TEST(CommandLine, RefusesUnknownArguments) {
    auto line = parse_command_line({"--frobnicate"});
    ASSERT_FALSE(line);
    EXPECT_EQ(line.error(), "unknown argument: --frobnicate");
    EXPECT_FALSE(parse_command_line({"https://example.com"}));
}

}  // namespace
}  // namespace app
