#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace bridge {

// The hand-off of captures from the page that took them to the editor that shows them: one
// slot for a single capture, one for the images of a multi-capture, each behind its own lock.
// Bytes are moved in and out, never copied; reading empties the slot. Lives from start to quit
// and is never written to disk.
class CaptureState {
public:
    using Bytes = std::vector<std::uint8_t>;

    CaptureState() = default;
    CaptureState(const CaptureState&) = delete;
    CaptureState& operator=(const CaptureState&) = delete;

    // Replaces whatever the slot held.
    void set_pending_capture(Bytes png);
    // The stored capture, leaving the slot empty; nullopt when there was none.
    [[nodiscard]] std::optional<Bytes> take_pending_capture();

    // Replaces the whole list; lists are never merged.
    void set_multi_pending(std::vector<Bytes> images);
    // The stored images in capture order, leaving an empty list.
    [[nodiscard]] std::vector<Bytes> take_multi_pending();

private:
    std::mutex m_pending_mutex;
    std::optional<Bytes> m_pending_capture;
    std::mutex m_multi_mutex;
    std::vector<Bytes> m_multi_pending;
};

}  // namespace bridge
