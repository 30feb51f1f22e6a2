/*
 * Chooses one monitor that has outputs and clips its rectangle to the root window, with the whole
 * root as the answer when no such monitor exists or nothing of it is visible.
 */
#include "monitor_area.h"

#include <algorithm>
#include <cstdint>

namespace screencapture {
namespace {

// Sums in 64 bits: a monitor's far edge may lie beyond what an int holds when the server reports nonsense.
std::int64_t far_x(const Area& area) {
    // A negative width counts as zero, so the far edge never lies before the near one.
    return std::int64_t{area.x} + std::max(area.width, 0);
}
std::int64_t far_y(const Area& area) {
    return std::int64_t{area.y} + std::max(area.height, 0);
}

}  // namespace

Area primary_monitor_area(std::span<const Monitor> monitors, const Area& root) {
    const Monitor* chosen = nullptr;
    for (const Monitor& monitor : monitors) {
        if (monitor.outputs == Outputs::none) continue;
        // The first candidate holds until a primary one turns up; a second primary does not
        // replace the first.
        if (chosen == nullptr || (monitor.primary && !chosen->primary)) chosen = &monitor;
    }
    if (chosen == nullptr) return root;

    const std::int64_t left = std::max(chosen->area.x, root.x);
    const std::int64_t top = std::max(chosen->area.y, root.y);
    const std::int64_t right = std::min(far_x(chosen->area), far_x(root));
    const std::int64_t bottom = std::min(far_y(chosen->area), far_y(root));
    // Rectangles that merely touch share no pixel, so equal edges count as no overlap.
    if (right <= left || bottom <= top) return root;
    return Area{static_cast<int>(left), static_cast<int>(top), static_cast<int>(right - left),
                static_cast<int>(bottom - top)};
}

}  // namespace screencapture
