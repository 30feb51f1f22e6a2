#include "bridge/capture_state.h"

#include <utility>

namespace bridge {

// The replaced content is released after the lock is let go: freeing megabytes is no reason to
// keep another caller waiting.

void CaptureState::set_pending_capture(Bytes png) {
    std::optional<Bytes> replaced;
    {
        const std::lock_guard lock(m_pending_mutex);
        replaced = std::exchange(m_pending_capture, std::move(png));
    }
}

std::optional<CaptureState::Bytes> CaptureState::take_pending_capture() {
    const std::lock_guard lock(m_pending_mutex);
    return std::exchange(m_pending_capture, std::nullopt);
}

void CaptureState::set_multi_pending(std::vector<Bytes> images) {
    std::vector<Bytes> replaced;
    {
        const std::lock_guard lock(m_multi_mutex);
        replaced = std::exchange(m_multi_pending, std::move(images));
    }
}

std::vector<CaptureState::Bytes> CaptureState::take_multi_pending() {
    const std::lock_guard lock(m_multi_mutex);
    return std::exchange(m_multi_pending, {});
}

}  // namespace bridge
