#pragma once

#include <memory>

#include "platform/hotkeys.h"

namespace platform::linux_desktop {

// Global shortcuts on X11: each combination is grabbed on the root window with XGrabKey, once for
// every state of the Caps Lock and Num Lock modifiers, so that they do not stop it from working.
// Another client's grab of the same combination is refused by the server (BadAccess); the
// combinations grabbed until then are let go again. Key auto-repeat is made detectable, so a held
// combination repeats its press without releases in between. Main thread only.
class X11GlobalHotkeys final : public GlobalHotkeys {
public:
    X11GlobalHotkeys();
    ~X11GlobalHotkeys() override;
    X11GlobalHotkeys(const X11GlobalHotkeys&) = delete;
    X11GlobalHotkeys& operator=(const X11GlobalHotkeys&) = delete;

    [[nodiscard]] std::expected<void, std::string> register_shortcuts(std::vector<Shortcut> shortcuts,
                                                                      HotkeyHandler handler) override;

    struct State;

private:
    std::unique_ptr<State> m_state;
};

}  // namespace platform::linux_desktop
