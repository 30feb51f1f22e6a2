#include "x11_grab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "monitor_area.h"
#include "x11_monitors.h"

namespace screencapture {
namespace {

// Xlib reports protocol errors to a process-wide handler whose default ends the program. While a trap is
// alive the first error is kept instead, so a refused shared-memory attach can fall back to XGetImage.
// The program grabs on its toolkit's connection too, from the thread that owns it: the first XSync hands
// whatever that connection had in flight to the toolkit's own handler before this one takes over.
class ErrorTrap {
public:
    explicit ErrorTrap(Display* display) : m_display(display) {
        XSync(m_display, False);
        s_error.reset();
        m_previous = XSetErrorHandler(&ErrorTrap::record);
    }
    ~ErrorTrap() { XSetErrorHandler(m_previous); }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

    // Waits for the server to process everything sent so far and tells what it refused, if anything.
    [[nodiscard]] std::optional<std::string> error() {
        XSync(m_display, False);
        if (!s_error) return std::nullopt;
        std::array<char, 256> text{};
        XGetErrorText(m_display, *s_error, text.data(), static_cast<int>(text.size()));
        s_error.reset();
        return std::string(text.data());
    }

private:
    static int record(Display*, XErrorEvent* event) {
        if (!s_error) s_error = event->error_code;
        return 0;
    }

    static inline std::optional<int> s_error;
    Display* m_display;
    XErrorHandler m_previous = nullptr;
};

struct ImageDeleter {
    void operator()(XImage* image) const { XDestroyImage(image); }
};
using ImagePtr = std::unique_ptr<XImage, ImageDeleter>;

}  // namespace

struct ScreenImage::State {
    Display* display = nullptr;
    ImagePtr image;
    XShmSegmentInfo segment{};
    bool attached = false;

    State() { segment.shmaddr = reinterpret_cast<char*>(-1); }
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    ~State() {
        if (attached) {
            XShmDetach(display, &segment);
            XSync(display, False);
        }
        // XDestroyImage frees only the header of a shared-memory image; the segment is ours to detach.
        if (segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(segment.shmaddr);
    }
};

ScreenImage::ScreenImage(std::unique_ptr<State> state) : m_state(std::move(state)) {}
ScreenImage::ScreenImage(ScreenImage&&) noexcept = default;
ScreenImage& ScreenImage::operator=(ScreenImage&&) noexcept = default;
ScreenImage::~ScreenImage() = default;

GrabbedPixels ScreenImage::pixels() {
    XImage& image = *m_state->image;
    const auto bytes_per_line = static_cast<std::size_t>(image.bytes_per_line);
    const auto height = static_cast<std::uint32_t>(image.height);
    return GrabbedPixels{
        {reinterpret_cast<std::uint8_t*>(image.data), bytes_per_line * height},
        bytes_per_line,
        static_cast<std::uint32_t>(image.width),
        height,
        PixelLayout{image.bits_per_pixel, image.byte_order == MSBFirst ? ByteOrder::msb_first : ByteOrder::lsb_first,
                    static_cast<std::uint32_t>(image.red_mask), static_cast<std::uint32_t>(image.green_mask),
                    static_cast<std::uint32_t>(image.blue_mask)}};
}

namespace {

// A fresh segment has no pages yet: the server would take a fault for each 4 KB page as it copies the
// screen in, and this process again as it reads it. So the pages are asked for ahead (MADV_POPULATE_WRITE;
// an older kernel just goes the slow way), in bands of rows on every core, and the server copies each
// band as soon as its pages are in, while helpers still populate the bands below: a 2880x1800 screen's
// 20 MB took 20 ms to populate on one core and about as long again for the server to copy.
bool get_in_bands(Display* display, Window root, XImage& image, const Area& area) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto line = static_cast<std::size_t>(image.bytes_per_line);
    const int bands = std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, std::min(area.height, 16));
    const auto start = [&](int band) { return static_cast<int>(std::int64_t{area.height} * band / bands); };
    std::vector<std::future<void>> populated;
    for (int band = 0; band < bands; ++band) {
        const auto first = reinterpret_cast<std::uintptr_t>(image.data + start(band) * line) / page * page;
        const auto end = reinterpret_cast<std::uintptr_t>(image.data + start(band + 1) * line);
        populated.push_back(std::async(std::launch::async, [first, end] {
            (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
        }));
    }
    for (int band = 0; band < bands; ++band) {
        populated[band].wait();
        XImage rows = image;  // the same segment, from the band's first row on
        rows.height = start(band + 1) - start(band);
        rows.data = image.data + start(band) * line;
        if (XShmGetImage(display, root, &rows, area.x, area.y + start(band), AllPlanes) == False) return false;
    }
    return true;
}

// Returns nothing when shared memory cannot be used here, for whatever reason: the caller falls back.
std::unique_ptr<ScreenImage::State> grab_shared(Display* display, Window root, const XWindowAttributes& attributes,
                                                const Area& area) {
    if (XShmQueryExtension(display) == False) return nullptr;
    auto state = std::make_unique<ScreenImage::State>();
    state->display = display;
    state->image.reset(XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                       nullptr, &state->segment, static_cast<unsigned>(area.width),
                                       static_cast<unsigned>(area.height)));
    if (!state->image) return nullptr;
    const std::size_t size = std::size_t(state->image->bytes_per_line) * static_cast<std::size_t>(state->image->height);
    state->segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (state->segment.shmid < 0) return nullptr;
    state->segment.shmaddr = static_cast<char*>(shmat(state->segment.shmid, nullptr, 0));
    if (state->segment.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(state->segment.shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    state->image->data = state->segment.shmaddr;
    state->segment.readOnly = False;

    ErrorTrap trap(display);
    state->attached = XShmAttach(display, &state->segment) != False;
    const bool refused = trap.error().has_value();
    // Marked for removal once both sides are attached (or have failed to), so that no crash leaves the
    // segment behind; it lives until the last detach.
    shmctl(state->segment.shmid, IPC_RMID, nullptr);
    if (!state->attached || refused) {
        state->attached = false;  // a refused attach holds nothing on the server to detach
        return nullptr;
    }
    const bool grabbed = get_in_bands(display, root, *state->image, area);
    if (!grabbed || trap.error()) return nullptr;
    return state;
}

}  // namespace

std::expected<ScreenLayout, std::string> read_screen_layout(Display* display) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, DefaultRootWindow(display), &attributes) == 0) {
        return std::unexpected(std::string("cannot read the root window's attributes"));
    }
    const Area root{0, 0, attributes.width, attributes.height};
    return ScreenLayout{root, primary_monitor_area(read_monitors(display), root)};
}

std::expected<ScreenImage, std::string> grab_area(Display* display, const Area& area) {
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, root, &attributes) == 0) {
        return std::unexpected(std::string("cannot read the root window's attributes"));
    }
    if (area.width <= 0 || area.height <= 0 || area.x < 0 || area.y < 0 ||
        std::int64_t{area.x} + area.width > attributes.width ||
        std::int64_t{area.y} + area.height > attributes.height) {
        return std::unexpected(std::string("the area to grab is not inside the screen"));
    }
    if (auto shared = grab_shared(display, root, attributes, area)) return ScreenImage(std::move(shared));

    auto state = std::make_unique<ScreenImage::State>();
    state->display = display;
    ErrorTrap trap(display);
    state->image.reset(XGetImage(display, root, area.x, area.y, static_cast<unsigned>(area.width),
                                 static_cast<unsigned>(area.height), AllPlanes, ZPixmap));
    if (const auto error = trap.error()) return std::unexpected("cannot grab the screen: " + *error);
    if (!state->image) return std::unexpected(std::string("cannot grab the screen"));
    return ScreenImage(std::move(state));
}

std::expected<ScreenImage, std::string> grab_screen(Display* display) {
    const auto layout = read_screen_layout(display);
    if (!layout) return std::unexpected(layout.error());
    return grab_area(display, layout->primary);
}

}  // namespace screencapture
