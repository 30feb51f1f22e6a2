/*
 * Lets tests run shell-driven code without a desktop. A test sets the public members to describe
 * the windows that exist, runs the code, then reads back what was asked. Requests are only
 * recorded and change no window state; creating a window is the exception, as it makes the label
 * exist.
 */
#pragma once

// An in-memory shell for the core's tests: records what the core asks of the desktop.

#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/screen_access.h"
#include "platform/shell.h"

namespace app::testing {

class FakeShell final : public platform::Shell {
public:
    // The transparent comparison lets a std::string_view be looked up without building a string
    // first.
    std::set<std::string, std::less<>> windows;
    std::set<std::string, std::less<>> hidden;
    std::vector<platform::WindowOptions> created;
    std::vector<std::string> requests;  // "show toolbar", "focus settings", …
    // When not empty, create_window fails with this text and records nothing.
    std::string create_error;

    std::expected<void, std::string> create_window(const platform::WindowOptions& options) override {
        if (!create_error.empty()) return std::unexpected(create_error);
        created.push_back(options);
        windows.insert(options.label);
        return {};
    }
    bool window_exists(std::string_view label) const override { return windows.contains(label); }
    std::expected<bool, std::string> window_visible(std::string_view label) const override {
        if (!windows.contains(label)) return std::unexpected("no window is labelled " + std::string{label});
        // Visibility depends only on what the test put in the hidden set; show_window and
        // hide_window do not alter it.
        return !hidden.contains(label);
    }
    void show_window(std::string_view label) override { requests.push_back("show " + std::string{label}); }
    void hide_window(std::string_view label) override { requests.push_back("hide " + std::string{label}); }
    void focus_window(std::string_view label) override { requests.push_back("focus " + std::string{label}); }
    void broadcast(std::string_view event, std::string_view payload) override {
        // Only the event list is locked, so broadcasts may come from several threads while the
        // other members must not be shared that way.
        std::lock_guard lock{m_mutex};
        m_events.push_back(std::string{event} + " " + std::string{payload});
    }
    void quit(int) override {}

    std::vector<std::string> events() const {
        // Returns a copy made under the lock, so the caller can read it while broadcasts go on.
        std::lock_guard lock{m_mutex};
        return m_events;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class FakeScreenAccess final : public platform::ScreenAccess {
public:
    platform::ScreenAccessState state = platform::ScreenAccessState::Granted;
    platform::ScreenAccessState request_screen_capture_access() override { return state; }
};

}  // namespace app::testing
