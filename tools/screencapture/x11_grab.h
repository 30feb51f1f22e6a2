#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <string>

#include "monitor_area.h"
#include "screen_raster.h"

using Display = struct _XDisplay;

namespace screencapture {

// A shared-memory segment kept attached to one connection between grabs, for a program that grabs again
// and again (the tool grabs once). A grab that fits in it pays neither a fresh segment's set-up nor the
// page faults of its fresh memory, on both sides (the server's copy, this process's reads), which cost an
// 800x600 region more than the copy itself. Only segments up to kMaxBytes are kept, the largest yet: a
// full screen's would hold 8-20 MB while the program waits. Use it from the connection's thread only.
class KeptSegment {
public:
    static constexpr std::size_t kMaxBytes = 4 * 1024 * 1024;

    KeptSegment();
    KeptSegment(const KeptSegment&) = delete;
    KeptSegment& operator=(const KeptSegment&) = delete;
    ~KeptSegment();  // detaches the segment: the display it was attached to must still be open

    [[nodiscard]] bool empty() const;

    // Lets go of the segment now: detached from `display` when that is the connection it was attached
    // to, otherwise only unmapped here (a closed connection's segments are detached by the server).
    void release(Display* display);

    struct Segment;  // the segment itself, known only to the grabbing code

    // The kept segment when it is attached to `display` and holds at least `bytes`; nothing otherwise.
    [[nodiscard]] std::unique_ptr<Segment> take(Display* display, std::size_t bytes);
    // Keeps a segment that is no longer used when it is small enough and larger than the one kept;
    // detaches it otherwise.
    void offer(std::unique_ptr<Segment> segment);

private:
    std::unique_ptr<Segment> m_segment;
};

// The pixels of a grabbed part of an X screen as the server delivered them. It may live in shared memory
// attached to the server, which it detaches when destroyed; the display must outlive it.
class ScreenImage {
public:
    ScreenImage(ScreenImage&&) noexcept;
    ScreenImage& operator=(ScreenImage&&) noexcept;
    ~ScreenImage();

    // The pixels, writable so that they can be converted where they are.
    [[nodiscard]] GrabbedPixels pixels();

    struct State;  // the X image and its shared-memory segment, known only to the grabbing code

private:
    explicit ScreenImage(std::unique_ptr<State> state);
    friend std::expected<ScreenImage, std::string> grab_area(Display* display, const Area& area, KeptSegment* kept);

    std::unique_ptr<State> m_state;
};

// Where captures are taken from on the default screen: its root window, and the primary monitor's part of it
// (the whole root when RandR lists no monitor), which the region overlay covers.
struct ScreenLayout {
    Area root;
    Area primary;
};
[[nodiscard]] std::expected<ScreenLayout, std::string> read_screen_layout(Display* display);

// Grabs `area` of the default screen's root window, which must lie inside it: through MIT-SHM when the
// server offers it to this client (a local server), otherwise with a plain XGetImage. With `kept` the
// grab goes into its segment when that is large enough, and its own segment is offered to it afterwards.
[[nodiscard]] std::expected<ScreenImage, std::string> grab_area(Display* display, const Area& area,
                                                                KeptSegment* kept = nullptr);

// Grabs the primary monitor's part of the root window (see ScreenLayout).
[[nodiscard]] std::expected<ScreenImage, std::string> grab_screen(Display* display);

}  // namespace screencapture
