#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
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
    // Whether the slot holds a capture that no editor has taken yet.
    [[nodiscard]] bool has_pending_capture();
    // The stored capture, leaving the slot empty; nullopt when there was none.
    [[nodiscard]] std::optional<Bytes> take_pending_capture();

    // Replaces the whole list; lists are never merged.
    void set_multi_pending(std::vector<Bytes> images);
    // The stored images in capture order, leaving an empty list.
    [[nodiscard]] std::vector<Bytes> take_multi_pending();

    enum class Slot { Single, Multi };
    // Ties what waits in the slot to the window opened for it: the first editor window opened after
    // it was stored. Content already tied to a window stays with that one.
    void claim_for_window(Slot slot, std::string_view window);
    // The window has gone: what it never took is dropped instead of being kept until quit.
    void drop_claimed_by(std::string_view window);

private:
    std::mutex m_pending_mutex;
    std::optional<Bytes> m_pending_capture;
    std::optional<std::string> m_pending_owner;
    std::mutex m_multi_mutex;
    std::vector<Bytes> m_multi_pending;
    std::optional<std::string> m_multi_owner;
};

// The slot an editor opened on `page` takes its capture from; nothing for the other pages.
[[nodiscard]] std::optional<CaptureState::Slot> handoff_slot_of_page(std::string_view page);

}  // namespace bridge
