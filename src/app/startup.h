#pragma once

#include <expected>
#include <functional>
#include <string>

#include "platform/screen_access.h"
#include "platform/shell.h"
#include "storage/settings.h"

namespace app {

// Everything the setup step needs; the hooks that are empty are skipped.
struct SetupContext {
    platform::Shell& shell;
    platform::ScreenAccess& screen_access;
    std::function<std::expected<storage::AppSettings, std::string>()> read_settings = storage::get_settings;
    std::function<std::expected<void, std::string>()> create_tray;
    std::function<std::expected<void, std::string>()> register_hotkeys;
    std::function<void()> subscribe_deep_links;
    // Where the hotkey failure line goes; standard error in the program.
    std::function<void(const std::string&)> report = nullptr;
};

// Runs once on the main thread before the event loop delivers events. A failure ends the start.
[[nodiscard]] std::expected<void, std::string> run_setup(SetupContext& context);

}  // namespace app
