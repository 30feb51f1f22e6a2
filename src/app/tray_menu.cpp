/*
 * Builds the tray's menu and turns a chosen item's id or a click on the icon into calls on the
 * shell. The ids written in tray_menu() come back as plain strings to on_menu_item(), so both
 * places must spell them alike; an id that no branch matches is dropped without a word. No window
 * state is remembered between events: existence and visibility are asked afresh each time.
 * create_tray() connects the two handlers to the tray by reference.
 */
#include "app/tray_menu.h"

#include <array>

#include "json/writer.h"

namespace app {
namespace {

using platform::TrayMenuEntry;

TrayMenuEntry item(std::string id, std::string label, std::string accelerator = {}) {
    return {.kind = TrayMenuEntry::Kind::Item,
            .id = std::move(id),
            .label = std::move(label),
            .accelerator = std::move(accelerator)};
}

TrayMenuEntry separator() {
    return {.kind = TrayMenuEntry::Kind::Separator};
}

// The items that ask the toolbar page for a capture of that kind; the id is the event's payload.
constexpr std::array<std::string_view, 7> kCaptureKinds = {"region",  "fullscreen", "window",  "freeform",
                                                           "delay_3", "delay_5",    "delay_10"};

constexpr std::string_view kToolbar = "toolbar";
// Serves both as the label looked up by "preferences" and as the label of the window it creates,
// so a later click finds the existing window and does not ask for a second one.
constexpr std::string_view kSettings = "settings";

}  // namespace

// A capture item added here needs its id in kCaptureKinds too, since on_menu_item() learns from
// that list alone which ids are captures.
std::vector<TrayMenuEntry> tray_menu() {
    return {
        item("open_quorvix", "Open Quorvix"),
        item("dashboard", "Dashboard"),
        separator(),
        item("region", "Region Capture", "Ctrl+Shift+S"),
        item("fullscreen", "Full Screen", "Ctrl+Shift+F"),
        item("window", "Active Window", "Ctrl+Shift+W"),
        item("freeform", "Freeform Draw"),
        {.kind = TrayMenuEntry::Kind::Submenu,
         .label = "Delayed Capture",
         .entries = {item("delay_3", "3 seconds"), item("delay_5", "5 seconds"), item("delay_10", "10 seconds")}},
        separator(),
        item("toggle_toolbar", "Show/Hide Toolbar"),
        item("preferences", "Preferences"),
        separator(),
        item("quit", "Quit Quorvix"),
    };
}

namespace {

// The window the tray's "Preferences" opens.
platform::WindowOptions preferences_window_options() {
    return {.label = std::string(kSettings),
            .page = "settings.html",
            .title = "Quorvix Preferences",
            .width = 500,
            .height = 600,
            .resizable = false};
}

}  // namespace

void TrayActions::on_menu_item(std::string_view id) {
    for (const auto kind : kCaptureKinds) {
        if (id == kind) {
            // Payloads are JSON text: region goes out as "region" with its quotes, and events
            // without data send the literal null.
            m_shell.broadcast("capture-trigger", json::quote(kind));
            return;
        }
    }
    if (id == "dashboard") {
        m_shell.broadcast("open-dashboard", "null");
    } else if (id == "open_quorvix") {
        // Sent even when there is no toolbar window; the check below guards only showing and
        // focusing it.
        m_shell.broadcast("show-home-panel", "null");
        if (m_shell.window_exists(kToolbar)) {
            m_shell.show_window(kToolbar);
            m_shell.focus_window(kToolbar);
        }
    } else if (id == "toggle_toolbar") {
        if (!m_shell.window_exists(kToolbar)) return;
        const auto visible = m_is_visible(kToolbar);
        // A failed visibility query counts as hidden, so the toggle then shows the toolbar.
        if (visible && *visible) {
            m_shell.hide_window(kToolbar);
        } else {
            m_shell.show_window(kToolbar);
        }
    } else if (id == "preferences") {
        if (m_shell.window_exists(kSettings)) {
            m_shell.show_window(kSettings);
            m_shell.focus_window(kSettings);
        } else {
            // Nobody is there to be told; the item simply does nothing this time.
            (void)m_shell.create_window(preferences_window_options());
        }
    } else if (id == "quit") {
        m_shell.quit(0);
    }
}

void TrayActions::on_icon_event(const platform::TrayIconEvent& event) {
    using platform::TrayIconEvent;
    // Acting on the release alone keeps the press of the same click from showing the toolbar as
    // well.
    const bool left_click_released = event.kind == TrayIconEvent::Kind::Click &&
                                     event.button == TrayIconEvent::Button::Left &&
                                     event.state == TrayIconEvent::ButtonState::Up;
    if (!left_click_released || !m_shell.window_exists(kToolbar)) return;
    m_shell.show_window(kToolbar);
    m_shell.focus_window(kToolbar);
    m_shell.broadcast("show-home-panel", "null");
}

std::expected<void, std::string> create_tray(platform::Tray& tray, TrayActions& actions, std::string icon_path) {
    return tray.create(
        {.icon_path = std::move(icon_path),
         .tooltip = std::string(tray_tooltip),
         .menu = tray_menu(),
         .on_menu_item = [&actions](std::string_view id) { actions.on_menu_item(id); },
         .on_icon_event = [&actions](const platform::TrayIconEvent& event) { actions.on_icon_event(event); }});
}

}  // namespace app
