#include "startup.h"

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

namespace app {
namespace {

constexpr auto permission_event_delay = std::chrono::seconds(1);

// Tells the toolbar page, a moment after start so that it is listening, that captures will fail, and
// why, so that its dialog can say what is wrong on this desktop.
void announce_missing_screen_access(platform::Shell& shell, platform::ScreenAccessState state) {
    std::string payload =
        state == platform::ScreenAccessState::WaylandSession ? R"({"reason":"wayland"})" : R"({"reason":"display"})";
    std::thread([&shell, payload = std::move(payload)] {
        std::this_thread::sleep_for(permission_event_delay);
        shell.broadcast("screen-permission-denied", payload);
    }).detach();
}

// The one window the core opens at start.
platform::WindowOptions toolbar_window_options(bool visible) {
    return platform::WindowOptions{
        .label = "toolbar",
        .page = "toolbar.html",
        .title = "Quorvix",
        .width = 340,
        .height = 52,
        .resizable = false,
        .decorations = false,
        .transparent = true,
        .always_on_top = true,
        .visible = visible,
        .focus = false,
        // The toolbar's page carries out every capture: closing the window must not end it.
        .hide_on_close = true,
    };
}

}  // namespace

std::expected<void, std::string> run_setup(SetupContext& context) {
    if (auto access = context.screen_access.request_screen_capture_access();
        access != platform::ScreenAccessState::Granted) {
        announce_missing_screen_access(context.shell, access);
    }

    auto settings = context.read_settings();
    bool toolbar_visible = settings ? settings->show_toolbar_on_start : true;

    if (auto created = context.shell.create_window(toolbar_window_options(toolbar_visible)); !created) {
        return std::unexpected(created.error());
    }
    if (context.create_tray) {
        if (auto tray = context.create_tray(); !tray) return std::unexpected(tray.error());
    }
    if (context.register_hotkeys) {
        if (auto hotkeys = context.register_hotkeys(); !hotkeys) {
            std::string line = "Failed to register hotkeys: " + hotkeys.error();
            if (context.report) {
                context.report(line);
            } else {
                std::cerr << line << '\n';
            }
        }
    }
    if (context.subscribe_deep_links) context.subscribe_deep_links();
    return {};
}

}  // namespace app
