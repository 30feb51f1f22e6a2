#pragma once

#include <vector>

#include "monitor_area.h"

using Display = struct _XDisplay;

namespace screencapture {

// The active monitors RandR lists for the default screen, in the server's order. Empty when the server has
// no RandR 1.5 (which introduced monitors) or lists none.
[[nodiscard]] std::vector<Monitor> read_monitors(Display* display);

}  // namespace screencapture
