#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// A key combination pressed anywhere on the desktop.
struct Shortcut {
    enum Modifier : std::uint8_t { Control = 1, Shift = 2, Alt = 4, Super = 8 };
    std::uint8_t modifiers = 0;
    std::string key;  // "S", "5", "F1": a letter or digit in upper case, or a function key

    friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

// The shortcut as it is written, "Ctrl+Shift+S".
[[nodiscard]] inline std::string shortcut_text(const Shortcut& shortcut) {
    std::string text;
    if (shortcut.modifiers & Shortcut::Control) text += "Ctrl+";
    if (shortcut.modifiers & Shortcut::Alt) text += "Alt+";
    if (shortcut.modifiers & Shortcut::Super) text += "Super+";
    if (shortcut.modifiers & Shortcut::Shift) text += "Shift+";
    return text + shortcut.key;
}

enum class KeyState { Pressed, Released };

using HotkeyHandler = std::function<void(const Shortcut&, KeyState)>;

// Global shortcuts: the handler hears every press and release of a registered combination, on the
// main thread. Main thread only.
class GlobalHotkeys {
public:
    virtual ~GlobalHotkeys() = default;

    // Registers the shortcuts together; the error names the one that another program holds or that
    // the system refuses. Whether the others stay registered then is up to the implementation.
    [[nodiscard]] virtual std::expected<void, std::string> register_shortcuts(std::vector<Shortcut> shortcuts,
                                                                              HotkeyHandler handler) = 0;
};

}  // namespace platform
