/*
 * Checks which addresses count as sign-in links and which window they bring forward. The window
 * tests name the existing windows in a FakeShell, call one handler and compare the recorded
 * requests. A window that comes forward leaves two entries, a show followed by a focus.
 */
#include "deep_links.h"

#include <gtest/gtest.h>

#include "fake_shell.h"

namespace app {
namespace {

using testing::FakeShell;

// The match on "auth" is exact: "AUTH", "authx" and a path ending in an extra slash are refused.
// An address that does not parse, such as one with a bad port or a space in its host, is refused
// even though it contains the word.
TEST(DeepLinks, OnlyAddressesNamingAuthAct) {
    struct Case {
        const char* url;
        bool acts;
    };
    const Case cases[] = {
        {"quorvix://auth", true},
        {"quorvix://auth/done?x=1", true},
        {"quorvix://auth?token=secret#frag", true},
        {"quorvix:auth", true},
        {"quorvix:/auth", true},
        {"quorvix://example/auth", true},
        {"quorvix://example/auth?x=1", true},
        {"quorvix://upload", false},
        {"quorvix://x/other", false},
        {"quorvix://AUTH", false},
        {"quorvix://example/auth/", false},
        {"quorvix:authx", false},
        {"quorvix://auth:notaport", false},
        {"quorvix://au th", false},
        {"not a url", false},
        {"", false},
        {"://auth", false},
    };
    for (const auto& c : cases) EXPECT_EQ(deep_link_names_auth(c.url), c.acts) << c.url;
}

TEST(DeepLinks, TheSchemeIsRecognisedInAnyCase) {
    struct Case {
        const char* argument;
        bool is_link;
    };
    // Only the prefix up to the colon is tested, so "quorvix:" alone counts as a link while
    // "quorvix" without the colon does not.
    const Case cases[] = {
        {"quorvix://auth", true}, {"QUORVIX://auth", true},
        {"Quorvix:auth", true},   {"quorvix:", true},
        {"quorvi://auth", false}, {"quorvixx:auth", false},
        {"xquorvix:auth", false}, {"quorvix", false},
        {"--quorvix:x", false},   {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(is_deep_link(c.argument), c.is_link) << c.argument;
    // Past the scheme the address is read as before: only the scheme's case is free.
    EXPECT_TRUE(deep_link_names_auth("QUORVIX://auth"));
    EXPECT_TRUE(deep_link_names_auth("QuorVix:/auth"));
}

TEST(DeepLinks, SettingsWindowWinsOverToolbar) {
    FakeShell shell;
    shell.windows = {"toolbar", "settings"};
    handle_deep_link("quorvix://auth?code=1", shell);
    // The exact list also shows that the toolbar is left alone once settings was chosen.
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"show settings", "focus settings"}));
}

TEST(DeepLinks, ToolbarComesForwardWithoutSettingsWindow) {
    FakeShell shell;
    shell.windows = {"toolbar"};
    handle_deep_link("quorvix://auth", shell);
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"show toolbar", "focus toolbar"}));
}

TEST(DeepLinks, NothingHappensWithoutWindowsOrForOtherLinks) {
    FakeShell shell;
    handle_deep_link("quorvix://auth", shell);
    shell.windows = {"toolbar", "settings"};
    handle_deep_link("quorvix://upload", shell);
    // Requests pile up in the shell, so this one check covers both calls above: a sign-in link
    // without windows and another link with both.
    EXPECT_TRUE(shell.requests.empty());
}

TEST(DeepLinks, NotificationPayloadIsAnArrayOrASingleString) {
    struct Case {
        const char* payload;
        // Each link that acts adds two requests, so two links give 4. A list with one entry that
        // is not a string gives 0, although its first entry is valid.
        std::size_t requests;
    };
    const Case cases[] = {
        {R"(["quorvix://auth"])", 2},
        {R"("quorvix://auth")", 2},
        {R"(["quorvix://auth","quorvix:auth"])", 4},
        {R"(["quorvix://upload","quorvix://auth"])", 2},
        {R"([])", 0},
        {R"(["quorvix://auth", 5])", 0},
        {R"({"url":"quorvix://auth"})", 0},
        {R"(42)", 0},
        {R"(not json)", 0},
    };
    for (const auto& c : cases) {
        // A new shell for each case keeps the counts from adding up.
        FakeShell shell;
        shell.windows = {"toolbar"};
        handle_deep_link_notification(c.payload, shell);
        EXPECT_EQ(shell.requests.size(), c.requests) << c.payload;
    }
}

TEST(SecondLaunch, ShowsAndFocusesTheToolbarWhenItExists) {
    FakeShell shell;
    handle_second_launch(shell);
    EXPECT_TRUE(shell.requests.empty());
    shell.windows = {"toolbar"};
    handle_second_launch(shell);
    EXPECT_EQ(shell.requests, (std::vector<std::string>{"show toolbar", "focus toolbar"}));
}

}  // namespace
}  // namespace app
