/*
 * A window list for tests that returns a copy of a preset result and counts how often it was
 * asked.
 */
#pragma once

#include "platform/window_list.h"

namespace capture::testing {

class FakeWindowList final : public platform::WindowList {
public:
    // Starts as an empty list; assign an unexpected value to make the call fail.
    std::expected<std::vector<platform::WindowListEntry>, std::string> windows;
    int calls = 0;

    std::expected<std::vector<platform::WindowListEntry>, std::string> list_windows() override {
        ++calls;
        return windows;
    }
};

}  // namespace capture::testing
