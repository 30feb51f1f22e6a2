/*
 * Runs the setup step against a fake shell and fake screen access, with hooks that note the order
 * in which they are called. The tests cover the toolbar window's options, which failures end the
 * start, and the notice about missing screen access. That notice comes from a background thread
 * after a real second, so its tests wait on the clock.
 */
#include "startup.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "fake_shell.h"

namespace app {
namespace {

using testing::FakeScreenAccess;
using testing::FakeShell;

storage::AppSettings settings_with_toolbar(bool shown) {
    storage::AppSettings settings{};
    settings.show_toolbar_on_start = shown;
    return settings;
}

// The hooks made here point back at the fixture, so it must stay in place and outlive the context.
// Tests replace single hooks after asking for the context.
struct Fixture {
    FakeShell shell;
    FakeScreenAccess access;
    std::vector<std::string> steps;
    std::vector<std::string> reported;

    SetupContext context() {
        // The two references have no defaults and must be given here. The default settings reader
        // is replaced below so that the user's own settings do not affect the result.
        SetupContext setup{.shell = shell, .screen_access = access};
        setup.read_settings = [this]() -> std::expected<storage::AppSettings, std::string> {
            steps.push_back("settings");
            return settings_with_toolbar(true);
        };
        setup.create_tray = [this]() -> std::expected<void, std::string> {
            steps.push_back("tray");
            return {};
        };
        setup.register_hotkeys = [this]() -> std::expected<void, std::string> {
            steps.push_back("hotkeys");
            return {};
        };
        setup.subscribe_deep_links = [this] { steps.push_back("deep links"); };
        setup.report = [this](const std::string& line) { reported.push_back(line); };
        return setup;
    }
};

TEST(Setup, CreatesTheToolbarAsCatalogued) {
    Fixture f;
    auto setup = f.context();
    ASSERT_TRUE(run_setup(setup));
    ASSERT_EQ(f.shell.created.size(), 1u);
    const auto& toolbar = f.shell.created[0];
    EXPECT_EQ(toolbar.label, "toolbar");
    EXPECT_EQ(toolbar.page, "toolbar.html");
    EXPECT_EQ(toolbar.title, "Quorvix");
    EXPECT_EQ(toolbar.width, 340);
    EXPECT_EQ(toolbar.height, 52);
    EXPECT_FALSE(toolbar.resizable);
    EXPECT_FALSE(toolbar.decorations);
    EXPECT_TRUE(toolbar.transparent);
    EXPECT_TRUE(toolbar.always_on_top);
    EXPECT_TRUE(toolbar.visible);
    EXPECT_TRUE(toolbar.hide_on_close) << "the page that runs every capture outlives a close";
    // The window is missing from this list because the fake shell records it separately.
    EXPECT_EQ(f.steps, (std::vector<std::string>{"settings", "tray", "hotkeys", "deep links"}));
}

TEST(Setup, ToolbarVisibilityFollowsTheSettingAndUnreadableSettingsShowIt) {
    struct Case {
        std::expected<storage::AppSettings, std::string> settings;
        bool visible;
    };
    const Case cases[] = {
        {settings_with_toolbar(true), true},
        {settings_with_toolbar(false), false},
        {std::unexpected(std::string{"Failed to parse settings: broken"}), true},
    };
    // A new fixture for each row makes the first created window the one that belongs to that row.
    for (const auto& c : cases) {
        Fixture f;
        auto setup = f.context();
        setup.read_settings = [&c] { return c.settings; };
        ASSERT_TRUE(run_setup(setup));
        EXPECT_EQ(f.shell.created.at(0).visible, c.visible);
    }
}

TEST(Setup, WindowOrTrayFailureEndsTheStartButHotkeysDoNot) {
    {
        Fixture f;
        // The window is the first step that can end the start, and its error text comes back
        // unchanged.
        f.shell.create_error = "no display";
        auto setup = f.context();
        auto result = run_setup(setup);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "no display");
    }
    {
        Fixture f;
        auto setup = f.context();
        setup.create_tray = [] { return std::expected<void, std::string>{std::unexpected("no tray")}; };
        auto result = run_setup(setup);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "no tray");
    }
    {
        Fixture f;
        auto setup = f.context();
        // A hotkey failure is passed to the report hook with a prefix, and setup still succeeds.
        setup.register_hotkeys = [] { return std::expected<void, std::string>{std::unexpected("key taken")}; };
        ASSERT_TRUE(run_setup(setup));
        EXPECT_EQ(f.reported, (std::vector<std::string>{"Failed to register hotkeys: key taken"}));
    }
}

TEST(Setup, MissingScreenAccessIsAnnouncedAfterOneSecondWithItsReason) {
    struct Case {
        platform::ScreenAccessState state;
        const char* event;
    };
    const Case cases[] = {
        {platform::ScreenAccessState::RefusedByDisplay, R"(screen-permission-denied {"reason":"display"})"},
        {platform::ScreenAccessState::WaylandSession, R"(screen-permission-denied {"reason":"wayland"})"},
    };
    for (const auto& c : cases) {
        Fixture f;
        f.access.state = c.state;
        auto setup = f.context();
        auto started = std::chrono::steady_clock::now();
        ASSERT_TRUE(run_setup(setup));
        // Half a second is well below the notice's one-second delay, so setup would miss this
        // limit if it slept on the calling thread.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500)) << "setup must not wait";
        EXPECT_TRUE(f.shell.events().empty());
        // Looks every 20 ms and gives up after five seconds, so a lost notice fails the test
        // instead of hanging it. Waiting also keeps the fake shell in place for the background
        // thread, which holds a reference to it.
        while (f.shell.events().empty() && std::chrono::steady_clock::now() - started < std::chrono::seconds(5)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // The clock was started before the thread began its one-second sleep, so 950 ms leaves a
        // margin of 50 ms.
        EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(950));
        EXPECT_EQ(f.shell.events(), (std::vector<std::string>{c.event}));
    }
}

TEST(Setup, GrantedScreenAccessSendsNothing) {
    Fixture f;
    auto setup = f.context();
    ASSERT_TRUE(run_setup(setup));
    // Waits past the one-second delay, since an immediate check would pass even with a notice
    // still on its way.
    std::this_thread::sleep_for(std::chrono::milliseconds(1200));
    EXPECT_TRUE(f.shell.events().empty());
}

}  // namespace
}  // namespace app
