/*
 * Turns shortcut texts into key combinations and ties the three default ones to capture events.
 * Each text is parsed first, then all are registered together with one handler, which tells them
 * apart by comparing values and broadcasts the matching kind to the pages.
 */
#include "app/hotkey_bindings.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "json/writer.h"

namespace app {
namespace {

using platform::Shortcut;

bool same_name(std::string_view a, std::string_view b) {
    // Texts of different lengths are never equal, so "Ctr" does not pass for "Ctrl". The casts
    // matter because std::tolower is undefined for negative char values.
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

std::optional<std::uint8_t> modifier_named(std::string_view name) {
    if (same_name(name, "Ctrl") || same_name(name, "Control")) return Shortcut::Control;
    if (same_name(name, "Shift")) return Shortcut::Shift;
    if (same_name(name, "Alt")) return Shortcut::Alt;
    if (same_name(name, "Super")) return Shortcut::Super;
    return std::nullopt;
}

std::optional<std::string> key_named(std::string_view name) {
    if (name.size() == 1 && std::isalnum(static_cast<unsigned char>(name[0]))) {
        return std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(name[0]))));
    }
    // At most two digits can follow the F, so std::stoi below cannot overflow. "f12" gives "F12",
    // while "F05" and "F25" are refused.
    if (name.size() >= 2 && name.size() <= 3 && (name[0] == 'F' || name[0] == 'f')) {
        const std::string_view digits = name.substr(1);
        if (std::ranges::all_of(digits, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }) &&
            digits[0] != '0') {
            const int number = std::stoi(std::string(digits));
            if (number <= 24) return "F" + std::string(digits);
        }
    }
    return std::nullopt;
}

}  // namespace

std::expected<Shortcut, std::string> parse_shortcut(std::string_view text) {
    const auto fail = [text](const std::string& why) {
        return std::unexpected("cannot read the shortcut \"" + std::string(text) + "\": " + why);
    };
    Shortcut shortcut;
    std::string_view rest = text;
    // Takes one part per round. "Ctrl+Shift+S" adds Control, then Shift; "S" has no '+' after it,
    // so it is read as the key and ends the loop. A key placed earlier, as in "S+Ctrl", fails as
    // an unknown modifier.
    while (true) {
        const auto plus = rest.find('+');
        const std::string_view part = rest.substr(0, plus);
        // Catches an empty text, a doubled '+' and a trailing one, as in "Ctrl+".
        if (part.empty()) return fail("a part is empty");
        if (plus == std::string_view::npos) {
            const auto key = key_named(part);
            if (!key) return fail("unknown key " + std::string(part));
            shortcut.key = *key;
            return shortcut;
        }
        const auto modifier = modifier_named(part);
        if (!modifier) return fail("unknown modifier " + std::string(part));
        // Combining the bits makes a repeated modifier harmless.
        shortcut.modifiers |= *modifier;
        rest.remove_prefix(plus + 1);
    }
}

std::expected<void, std::string> register_default_hotkeys(platform::GlobalHotkeys& hotkeys, platform::Shell& shell) {
    std::vector<Shortcut> shortcuts;
    // Everything is parsed before anything is registered, so a bad text leaves no shortcut behind.
    for (const auto text : default_hotkey_texts) {
        auto shortcut = parse_shortcut(text);
        if (!shortcut) return std::unexpected(shortcut.error());
        shortcuts.push_back(std::move(*shortcut));
    }
    // Copied out before the vector is moved away below. The indexes rely on the order of
    // default_hotkey_texts.
    const Shortcut region = shortcuts[0];
    const Shortcut fullscreen = shortcuts[1];
    return hotkeys.register_shortcuts(std::move(shortcuts), [&shell, region, fullscreen](const Shortcut& shortcut,
                                                                                         platform::KeyState state) {
        if (state == platform::KeyState::Released) return;
        // Anything that is not one of the first two counts as "window", so a fourth shortcut would
        // need its own comparison here.
        const std::string_view kind = shortcut == region ? "region" : shortcut == fullscreen ? "fullscreen" : "window";
        shell.broadcast("capture-trigger", json::quote(kind));
    });
}

}  // namespace app
