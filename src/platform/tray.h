#pragma once

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// One entry of a tray menu: an item, a separator, or a submenu with its own entries.
struct TrayMenuEntry {
    enum class Kind { Item, Separator, Submenu };
    Kind kind = Kind::Item;
    std::string id;                      // items only; what the menu handler receives
    std::string label;                   // items and submenus
    std::string accelerator;             // a shortcut text shown beside the label ("Ctrl+Shift+S"); empty for none
    std::vector<TrayMenuEntry> entries;  // submenus only
};

// A mouse event on the tray icon itself.
struct TrayIconEvent {
    enum class Kind { Click, DoubleClick, Enter, Move, Leave };
    enum class Button { None, Left, Middle, Right };
    enum class ButtonState { Up, Down };
    Kind kind = Kind::Click;
    Button button = Button::None;
    ButtonState state = ButtonState::Up;
};

struct TrayIconOptions {
    std::string icon_path;  // an image file
    std::string tooltip;
    std::vector<TrayMenuEntry> menu;
    std::function<void(std::string_view id)> on_menu_item;
    std::function<void(const TrayIconEvent&)> on_icon_event;
};

// The icon in the desktop's tray (notification area) with its menu. It lives until the program ends.
// Main thread only; the handlers are called on the main thread.
class Tray {
public:
    virtual ~Tray() = default;

    // The error says which part (an entry, the menu, the icon) could not be made.
    [[nodiscard]] virtual std::expected<void, std::string> create(TrayIconOptions options) = 0;
};

}  // namespace platform
