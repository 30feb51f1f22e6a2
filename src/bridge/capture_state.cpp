/*
 * Stores captures under one lock per slot and hands them out by moving the vectors, so a take also
 * empties the slot. Beside the content each slot keeps an owner: storing or taking clears it,
 * claim_for_window sets it, and drop_claimed_by uses it to discard what a closed window left
 * behind. No method holds both locks at once, so there is no lock order to keep.
 */
#include "bridge/capture_state.h"

#include <algorithm>
#include <utility>

namespace bridge {

// The replaced content is released after the lock is let go: freeing megabytes is no reason to
// keep another caller waiting.

void CaptureState::set_pending_capture(Bytes png) {
    std::optional<Bytes> replaced;
    {
        const std::lock_guard lock(m_pending_mutex);
        replaced = std::exchange(m_pending_capture, std::move(png));
        m_pending_owner.reset();
    }
}

bool CaptureState::has_pending_capture() {
    std::lock_guard lock(m_pending_mutex);
    return m_pending_capture.has_value();
}

std::optional<CaptureState::Bytes> CaptureState::take_pending_capture() {
    const std::lock_guard lock(m_pending_mutex);
    m_pending_owner.reset();
    // A plain move would leave the optional engaged around an empty vector, and
    // has_pending_capture would still answer true.
    return std::exchange(m_pending_capture, std::nullopt);
}

void CaptureState::set_multi_pending(std::vector<Bytes> images) {
    std::vector<Bytes> replaced;
    {
        const std::lock_guard lock(m_multi_mutex);
        replaced = std::exchange(m_multi_pending, std::move(images));
        m_multi_owner.reset();
    }
}

std::vector<CaptureState::Bytes> CaptureState::take_multi_pending() {
    const std::lock_guard lock(m_multi_mutex);
    m_multi_owner.reset();
    return std::exchange(m_multi_pending, {});
}

void CaptureState::claim_for_window(Slot slot, std::string_view window) {
    if (slot == Slot::Single) {
        const std::lock_guard lock(m_pending_mutex);
        if (m_pending_capture && !m_pending_owner) m_pending_owner = std::string{window};
    } else {
        const std::lock_guard lock(m_multi_mutex);
        if (!m_multi_pending.empty() && !m_multi_owner) m_multi_owner = std::string{window};
    }
}

void CaptureState::drop_claimed_by(std::string_view window) {
    std::optional<Bytes> dropped;
    std::vector<Bytes> dropped_list;
    {
        const std::lock_guard lock(m_pending_mutex);
        // An owner that is not set compares unequal to any name, so unclaimed content survives.
        if (m_pending_owner == window) {
            dropped = std::exchange(m_pending_capture, std::nullopt);
            m_pending_owner.reset();
        }
    }
    {
        const std::lock_guard lock(m_multi_mutex);
        if (m_multi_owner == window) {
            dropped_list = std::exchange(m_multi_pending, {});
            m_multi_owner.reset();
        }
    }
}

std::optional<CaptureState::Slot> handoff_slot_of_page(std::string_view page) {
    std::string_view name = page.substr(0, page.find_first_of("?#"));
    if (name != "index.html") return std::nullopt;
    std::string_view query = name.size() < page.size() ? page.substr(name.size() + 1) : std::string_view{};
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        std::string_view pair = query.substr(0, query.find('&'));
        // The whole pair must match, so mode=multiple does not count.
        if (pair == "mode=multi") return CaptureState::Slot::Multi;
        // The last pair has no & after it, so its size plus one would step past the end; min stops
        // that. For x=1&mode=multi the first step removes four characters.
        query.remove_prefix(std::min(query.size(), pair.size() + 1));
    }
    return CaptureState::Slot::Single;
}

}  // namespace bridge
