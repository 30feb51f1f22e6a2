#pragma once

#include <array>
#include <expected>
#include <string>
#include <string_view>

#include "platform/hotkeys.h"
#include "platform/shell.h"

namespace app {

// Reads a shortcut text such as "Ctrl+Shift+S": modifiers (Ctrl or Control, Shift, Alt, Super) joined
// by '+' and ending with one key, a letter, a digit or F1 to F24. Names are read without regard to
// case. The error names the text and what is wrong with it.
[[nodiscard]] std::expected<platform::Shortcut, std::string> parse_shortcut(std::string_view text);

// The three fixed capture shortcuts, in the order they are registered.
inline constexpr std::array<std::string_view, 3> default_hotkey_texts = {"Ctrl+Shift+S", "Ctrl+Shift+F",
                                                                         "Ctrl+Shift+W"};

// Parses the three shortcuts and registers them with one handler: a press broadcasts "capture-trigger"
// with "region" (Ctrl+Shift+S), "fullscreen" (Ctrl+Shift+F) or "window"; a release sends nothing. The
// error is the first text that does not parse, or the system's refusal. `shell` must outlive the
// registration.
[[nodiscard]] std::expected<void, std::string> register_default_hotkeys(platform::GlobalHotkeys& hotkeys,
                                                                        platform::Shell& shell);

}  // namespace app
