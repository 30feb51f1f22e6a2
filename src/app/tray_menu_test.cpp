/*
 * Checks the tray menu's layout and what each item id and icon event makes the shell do.
 * RecordingShell writes the calls it receives into one text log, and Fixture joins it to a
 * TrayActions whose visibility answer the test sets. The table tests build a new Fixture for each
 * case, feed it one id or event and compare the entire log, so an extra, missing or reordered call
 * fails the case.
 */
#include "app/tray_menu.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace app {
namespace {

using platform::TrayIconEvent;
using platform::TrayMenuEntry;

// Records every request and event in one list, so that their order shows.
class RecordingShell final : public platform::Shell {
public:
    std::vector<std::string> log;
    // The labels that count as existing. std::less<> lets contains() take a string_view without
    // building a string first.
    std::set<std::string, std::less<>> windows;
    // When true, create_window() fails after logging the attempt.
    bool refuse_windows = false;

    // The attempt is logged before the refusal is decided, so a refused window still leaves
    // "create settings" in the log, while created and windows change only on success.
    std::expected<void, std::string> create_window(const platform::WindowOptions& options) override {
        log.push_back("create " + options.label);
        if (refuse_windows) return std::unexpected(std::string("refused"));
        created.push_back(options);
        windows.insert(options.label);
        return {};
    }
    bool window_exists(std::string_view label) const override { return windows.contains(label); }
    // TrayActions does not reach this in these tests: the Fixture gives it a visibility function
    // of its own, which logs "visible?" and can return an error.
    std::expected<bool, std::string> window_visible(std::string_view label) const override {
        if (!windows.contains(label)) return std::unexpected(std::string("no such window"));
        return true;
    }
    void show_window(std::string_view label) override { log.push_back("show " + std::string(label)); }
    void hide_window(std::string_view label) override { log.push_back("hide " + std::string(label)); }
    void focus_window(std::string_view label) override { log.push_back("focus " + std::string(label)); }
    void broadcast(std::string_view event, std::string_view payload) override {
        log.push_back("event " + std::string(event) + " " + std::string(payload));
    }
    void quit(int status) override { log.push_back("quit " + std::to_string(status)); }

    std::vector<platform::WindowOptions> created;
};

// Writes one line per entry, so that a wrong menu shows as a readable text difference. A submenu
// calls this function again for its entries and puts them between "Label >" and "<", which keeps
// nested items apart from those that follow.
std::string describe(const std::vector<TrayMenuEntry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        switch (entry.kind) {
            case TrayMenuEntry::Kind::Separator:
                text += "---\n";
                break;
            case TrayMenuEntry::Kind::Submenu:
                text += entry.label + " >\n" + describe(entry.entries) + "<\n";
                break;
            case TrayMenuEntry::Kind::Item:
                text += entry.id + " \"" + entry.label + "\"" +
                        (entry.accelerator.empty() ? "" : " " + entry.accelerator) + "\n";
                break;
        }
    }
    return text;
}

TEST(TrayMenu, HasItsThirteenEntriesWithTheDelayedCaptureSubmenu) {
    const auto menu = tray_menu();
    // Counts top-level entries only: 9 items, 3 separators and 1 submenu. The three delays inside
    // the submenu are not part of the 13.
    EXPECT_EQ(menu.size(), 13u);
    EXPECT_EQ(describe(menu),
              "open_quorvix \"Open Quorvix\"\n"
              "dashboard \"Dashboard\"\n"
              "---\n"
              "region \"Region Capture\" Ctrl+Shift+S\n"
              "fullscreen \"Full Screen\" Ctrl+Shift+F\n"
              "window \"Active Window\" Ctrl+Shift+W\n"
              "freeform \"Freeform Draw\"\n"
              "Delayed Capture >\n"
              "delay_3 \"3 seconds\"\n"
              "delay_5 \"5 seconds\"\n"
              "delay_10 \"10 seconds\"\n"
              "<\n"
              "---\n"
              "toggle_toolbar \"Show/Hide Toolbar\"\n"
              "preferences \"Preferences\"\n"
              "---\n"
              "quit \"Quit Quorvix\"\n");
}

// The shell is declared before the actions because they take a reference to it when constructed.
// The lambda holds this, so a Fixture must stay where it was built and not be copied or moved.
struct Fixture {
    RecordingShell shell;
    // Read when the lambda is called, not when it is made, so a test may set it after
    // construction.
    std::expected<bool, std::string> toolbar_visible = true;
    TrayActions actions{shell, [this](std::string_view label) -> std::expected<bool, std::string> {
                            shell.log.push_back("visible? " + std::string(label));
                            return toolbar_visible;
                        }};
};

// The last two cases show that ids match exactly: "Region" differs in case and "delay" is only the
// start of an id, so both leave the log empty. The "gone" case gives an error for the visibility,
// which leads to a show just as false does.
TEST(TrayActions, EachItemSendsItsEventOrActsOnItsWindow) {
    struct Case {
        const char* id;
        std::vector<std::string> windows;
        std::expected<bool, std::string> toolbar_visible;
        std::vector<std::string> log;
    };
    const std::vector<std::string> toolbar = {"toolbar"};
    const Case cases[] = {
        {"region", toolbar, true, {"event capture-trigger \"region\""}},
        {"fullscreen", toolbar, true, {"event capture-trigger \"fullscreen\""}},
        {"window", toolbar, true, {"event capture-trigger \"window\""}},
        {"freeform", toolbar, true, {"event capture-trigger \"freeform\""}},
        {"delay_3", {}, true, {"event capture-trigger \"delay_3\""}},
        {"delay_5", toolbar, true, {"event capture-trigger \"delay_5\""}},
        {"delay_10", toolbar, true, {"event capture-trigger \"delay_10\""}},
        {"dashboard", {}, true, {"event open-dashboard null"}},
        {"open_quorvix", toolbar, true, {"event show-home-panel null", "show toolbar", "focus toolbar"}},
        {"open_quorvix", {}, true, {"event show-home-panel null"}},
        {"toggle_toolbar", toolbar, true, {"visible? toolbar", "hide toolbar"}},
        {"toggle_toolbar", toolbar, false, {"visible? toolbar", "show toolbar"}},
        {"toggle_toolbar", toolbar, std::unexpected(std::string("gone")), {"visible? toolbar", "show toolbar"}},
        {"toggle_toolbar", {}, true, {}},
        {"preferences", {"settings"}, true, {"show settings", "focus settings"}},
        {"preferences", {}, true, {"create settings"}},
        {"quit", toolbar, true, {"quit 0"}},
        {"Region", toolbar, true, {}},
        {"delay", toolbar, true, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        // Only the labels listed in the case exist; with an empty list the toolbar branches have
        // nothing to show, hide or focus.
        f.shell.windows.insert(c.windows.begin(), c.windows.end());
        f.toolbar_visible = c.toolbar_visible;
        f.actions.on_menu_item(c.id);
        EXPECT_EQ(f.shell.log, c.log) << c.id;
    }
}

TEST(TrayActions, PreferencesOpensTheSettingsWindowAsCataloguedAndDropsAFailure) {
    Fixture f;
    f.actions.on_menu_item("preferences");
    // An assertion that stops the test, since the next line reads created[0].
    ASSERT_EQ(f.shell.created.size(), 1u);
    const auto& settings = f.shell.created[0];
    EXPECT_EQ(settings.page, "settings.html");
    EXPECT_EQ(settings.title, "Quorvix Preferences");
    EXPECT_EQ(settings.width, 500);
    EXPECT_EQ(settings.height, 600);
    EXPECT_FALSE(settings.resizable);
    // The options built for this window leave center and x unset, so this checks the defaults of
    // WindowOptions.
    EXPECT_FALSE(settings.center) << "placed by the system";
    EXPECT_FALSE(settings.x.has_value());

    Fixture refused;
    refused.shell.refuse_windows = true;
    refused.actions.on_menu_item("preferences");
    // After the refusal nothing more is called: no second attempt, no show or focus, and no event
    // about the failure.
    EXPECT_EQ(refused.shell.log, std::vector<std::string>{"create settings"});
}

// The first case is the one that acts; each other case changes the window, button, state or kind
// and must leave the log empty. A double click is ignored in both button states.
TEST(TrayActions, OnlyALeftClickReleasedOverTheIconShowsTheToolbarThenItsHomePanel) {
    using Kind = TrayIconEvent::Kind;
    using Button = TrayIconEvent::Button;
    using State = TrayIconEvent::ButtonState;
    // The event comes last here, whereas the "open_quorvix" item sends it before showing the
    // window. Both orders are fixed by these tests.
    const std::vector<std::string> shown = {"show toolbar", "focus toolbar", "event show-home-panel null"};
    const struct {
        TrayIconEvent event;
        bool toolbar;
        std::vector<std::string> log;
    } cases[] = {
        {{Kind::Click, Button::Left, State::Up}, true, shown},
        {{Kind::Click, Button::Left, State::Up}, false, {}},
        {{Kind::Click, Button::Left, State::Down}, true, {}},
        {{Kind::Click, Button::Right, State::Up}, true, {}},
        {{Kind::Click, Button::Middle, State::Up}, true, {}},
        {{Kind::DoubleClick, Button::Left, State::Down}, true, {}},
        {{Kind::DoubleClick, Button::Left, State::Up}, true, {}},
        {{Kind::Enter, Button::None, State::Up}, true, {}},
        {{Kind::Move, Button::None, State::Up}, true, {}},
        {{Kind::Leave, Button::None, State::Up}, true, {}},
    };
    for (const auto& c : cases) {
        Fixture f;
        if (c.toolbar) f.shell.windows.insert("toolbar");
        f.actions.on_icon_event(c.event);
        EXPECT_EQ(f.shell.log, c.log);
    }
}

}  // namespace
}  // namespace app
