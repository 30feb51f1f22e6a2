/*
 * Checks how shortcut text is parsed and what the default hotkeys send, without taking keys from
 * the real system. The parser runs over tables of accepted and refused texts, and the refusals are
 * compared word for word. For the bindings, a fake registrar keeps the handler it is given, the
 * test calls that handler as the system would, and the broadcasts are read back from a fake shell.
 */
#include "app/hotkey_bindings.h"

#include <gtest/gtest.h>

#include "fake_shell.h"

namespace app {
namespace {

using platform::KeyState;
using platform::Shortcut;

TEST(ParseShortcut, ReadsModifiersAndOneKey) {
    struct Case {
        const char* text;
        std::uint8_t modifiers;
        const char* key;
    };
    // Modifier names and keys are read in either letter case, and the key comes back in capitals:
    // "control+shift+f" gives Control and Shift with "F".
    const Case cases[] = {
        {"Ctrl+Shift+S", Shortcut::Control | Shortcut::Shift, "S"},
        {"control+shift+f", Shortcut::Control | Shortcut::Shift, "F"},
        {"Alt+Super+7", Shortcut::Alt | Shortcut::Super, "7"},
        {"F12", 0, "F12"},
        {"Ctrl+f1", Shortcut::Control, "F1"},
    };
    for (const auto& c : cases) {
        const auto shortcut = parse_shortcut(c.text);
        // The message after the check is built only when the check fails, so error() is not called
        // on a result that holds a shortcut.
        ASSERT_TRUE(shortcut.has_value()) << c.text << ": " << shortcut.error();
        EXPECT_EQ(*shortcut, (Shortcut{c.modifiers, c.key})) << c.text;
    }
    EXPECT_EQ(platform::shortcut_text(*parse_shortcut("shift+ctrl+w")), "Ctrl+Shift+W");

    // The last part is read as the key and the parts before it as modifiers, so "Ctrl+Shift" fails
    // on the key Shift while "Hyper+S" fails on the modifier.
    const std::pair<const char*, const char*> refused[] = {
        {"", "a part is empty"},
        {"Ctrl+", "a part is empty"},
        {"Ctrl++S", "a part is empty"},
        {"Hyper+S", "unknown modifier Hyper"},
        {"Ctrl+Shift", "unknown key Shift"},
        {"Ctrl+SS", "unknown key SS"},
        {"F25", "unknown key F25"},
        {"F0", "unknown key F0"},
    };
    for (const auto& [text, why] : refused) {
        const auto shortcut = parse_shortcut(text);
        ASSERT_FALSE(shortcut.has_value()) << text;
        EXPECT_EQ(shortcut.error(), "cannot read the shortcut \"" + std::string(text) + "\": " + why);
    }
}

// Stands in for the system: keeps what was registered and plays key events to the handler.
class FakeHotkeys final : public platform::GlobalHotkeys {
public:
    std::vector<Shortcut> registered;
    platform::HotkeyHandler handler;
    // When not empty, registration fails with this text and stores neither the shortcuts nor the
    // handler.
    std::string refusal;

    std::expected<void, std::string> register_shortcuts(std::vector<Shortcut> shortcuts,
                                                        platform::HotkeyHandler on_key) override {
        if (!refusal.empty()) return std::unexpected(refusal);
        registered = std::move(shortcuts);
        handler = std::move(on_key);
        return {};
    }
};

TEST(DefaultHotkeys, APressSendsItsCaptureKindAndAReleaseNothing) {
    testing::FakeShell shell;
    FakeHotkeys hotkeys;
    ASSERT_TRUE(register_default_hotkeys(hotkeys, shell).has_value());
    const Shortcut ctrl_shift{Shortcut::Control | Shortcut::Shift, ""};
    auto with_key = [&ctrl_shift](const char* key) { return Shortcut{ctrl_shift.modifiers, key}; };
    EXPECT_EQ(hotkeys.registered, (std::vector{with_key("S"), with_key("F"), with_key("W")}));

    hotkeys.handler(with_key("F"), KeyState::Released);
    EXPECT_TRUE(shell.events().empty());
    hotkeys.handler(with_key("F"), KeyState::Pressed);
    hotkeys.handler(with_key("F"), KeyState::Released);
    hotkeys.handler(with_key("S"), KeyState::Pressed);
    hotkeys.handler(with_key("S"), KeyState::Pressed);  // held: the system repeats the press
    hotkeys.handler(with_key("W"), KeyState::Pressed);
    // Six key events give four broadcasts: the two releases of F add none, and the repeated press
    // of S is sent again rather than filtered out.
    EXPECT_EQ(shell.events(), (std::vector<std::string>{"capture-trigger \"fullscreen\"", "capture-trigger \"region\"",
                                                        "capture-trigger \"region\"", "capture-trigger \"window\""}));
}

TEST(DefaultHotkeys, ARefusalIsReturnedAsTheSystemGaveIt) {
    testing::FakeShell shell;
    FakeHotkeys hotkeys;
    hotkeys.refusal = "Ctrl+Shift+S is already taken by another program";
    EXPECT_EQ(register_default_hotkeys(hotkeys, shell).error(), hotkeys.refusal);
}

}  // namespace
}  // namespace app
