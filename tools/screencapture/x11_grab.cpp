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

struct KeptSegment::Segment {
    Display* display = nullptr;
    XShmSegmentInfo info{};
    std::size_t size = 0;
    bool attached = false;

    Segment() { info.shmaddr = reinterpret_cast<char*>(-1); }
    Segment(const Segment&) = delete;
    Segment& operator=(const Segment&) = delete;
    ~Segment() { let_go(true); }

    // Detaches the segment from the server when `on_server`, and unmaps it here.
    void let_go(bool on_server) {
        if (attached && on_server) {
            XShmDetach(display, &info);
            XSync(display, False);
        }
        attached = false;
        if (info.shmaddr != reinterpret_cast<char*>(-1)) shmdt(info.shmaddr);
        info.shmaddr = reinterpret_cast<char*>(-1);
    }
};

KeptSegment::KeptSegment() = default;
KeptSegment::~KeptSegment() = default;

bool KeptSegment::empty() const {
    return m_segment == nullptr;
}

void KeptSegment::release(Display* display) {
    if (m_segment) m_segment->let_go(m_segment->display == display);
    m_segment.reset();
}

std::unique_ptr<KeptSegment::Segment> KeptSegment::take(Display* display, std::size_t bytes) {
    if (!m_segment || m_segment->display != display || m_segment->size < bytes) return nullptr;
    return std::move(m_segment);
}

void KeptSegment::offer(std::unique_ptr<Segment> segment) {
    if (!segment || segment->size > kMaxBytes) return;
    if (m_segment && m_segment->display == segment->display && m_segment->size >= segment->size) return;
    // One attached to another connection than the new one's cannot be told from one whose connection
    // has closed, so it is only unmapped.
    if (m_segment && m_segment->display != segment->display) m_segment->let_go(false);
    m_segment = std::move(segment);
}

struct ScreenImage::State {
    ImagePtr image;
    std::unique_ptr<KeptSegment::Segment> segment;  // none for a plain XGetImage
    KeptSegment* kept = nullptr;                    // where the segment goes once the pixels are no longer used

    State() = default;
    State(const State&) = delete;
    State& operator=(const State&) = delete;
    // XDestroyImage frees only the header of a shared-memory image; the segment is detached by its own
    // destructor unless it is kept.
    ~State() {
        image.reset();
        if (kept != nullptr) kept->offer(std::move(segment));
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

// The rows a helper thread populates and the server copies in one request, at the least: below it a
// thread's start and a round trip cost more than the overlap gains. An 800x600 region (1.9 MB) is one
// band, populated on the calling thread; sixteen bands of 16 took 7 ms there, against 4 for one.
constexpr std::size_t kBandBytes = 1024 * 1024;

// A fresh segment has no pages yet: the server would take a fault for each 4 KB page as it copies the
// screen in, and this process again as it reads it. So the pages are asked for ahead (MADV_POPULATE_WRITE;
// an older kernel just goes the slow way), in bands of rows on as many cores as the size is worth, and
// the server copies each band as soon as its pages are in, while helpers still populate the bands below:
// a 2880x1800 screen's 20 MB took 20 ms to populate on one core and about as long again for the server to
// copy.
bool get_in_bands(Display* display, Window root, XImage& image, const Area& area) {
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto line = static_cast<std::size_t>(image.bytes_per_line);
    const auto worth =
        static_cast<int>(std::min<std::size_t>(line * static_cast<std::size_t>(area.height) / kBandBytes, 16));
    const int bands = std::clamp(std::min(worth, static_cast<int>(std::thread::hardware_concurrency())), 1,
                                 std::min(area.height, 16));
    const auto start = [&](int band) { return static_cast<int>(std::int64_t{area.height} * band / bands); };
    const auto populate = [&](int band) {
        const auto first = reinterpret_cast<std::uintptr_t>(image.data + start(band) * line) / page * page;
        const auto end = reinterpret_cast<std::uintptr_t>(image.data + start(band + 1) * line);
        return [first, end] { (void)madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE); };
    };
    std::vector<std::future<void>> populated;
    for (int band = 1; band < bands; ++band) populated.push_back(std::async(std::launch::async, populate(band)));
    populate(0)();
    for (int band = 0; band < bands; ++band) {
        if (band > 0) populated[band - 1].wait();
        XImage rows = image;  // the same segment, from the band's first row on
        rows.height = start(band + 1) - start(band);
        rows.data = image.data + start(band) * line;
        if (XShmGetImage(display, root, &rows, area.x, area.y + start(band), AllPlanes) == False) return false;
    }
    return true;
}

// The bytes a shared-memory image of `area` takes: the server's scanline pad decides its rows' length.
// Making the image header costs no round trip.
std::size_t shared_image_bytes(Display* display, const XWindowAttributes& attributes, const Area& area) {
    XShmSegmentInfo none{};
    const ImagePtr image(XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                         nullptr, &none, static_cast<unsigned>(area.width),
                                         static_cast<unsigned>(area.height)));
    return image ? static_cast<std::size_t>(image->bytes_per_line) * static_cast<std::size_t>(image->height) : 0;
}

// A new segment of `size` bytes attached to the server; nothing when the server refuses it.
std::unique_ptr<KeptSegment::Segment> attach_segment(Display* display, std::size_t size) {
    auto segment = std::make_unique<KeptSegment::Segment>();
    segment->display = display;
    segment->size = size;
    segment->info.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (segment->info.shmid < 0) return nullptr;
    segment->info.shmaddr = static_cast<char*>(shmat(segment->info.shmid, nullptr, 0));
    if (segment->info.shmaddr == reinterpret_cast<char*>(-1)) {
        shmctl(segment->info.shmid, IPC_RMID, nullptr);
        return nullptr;
    }
    segment->info.readOnly = False;

    ErrorTrap trap(display);
    segment->attached = XShmAttach(display, &segment->info) != False;
    const bool refused = trap.error().has_value();
    // Marked for removal once both sides are attached (or have failed to), so that no crash leaves the
    // segment behind; it lives until the last detach.
    shmctl(segment->info.shmid, IPC_RMID, nullptr);
    if (!segment->attached || refused) {
        segment->attached = false;  // a refused attach holds nothing on the server to detach
        return nullptr;
    }
    return segment;
}

// Returns nothing when shared memory cannot be used here, for whatever reason: the caller falls back.
std::unique_ptr<ScreenImage::State> grab_shared(Display* display, Window root, const XWindowAttributes& attributes,
                                                const Area& area, KeptSegment* kept) {
    if (XShmQueryExtension(display) == False) return nullptr;
    const std::size_t size = shared_image_bytes(display, attributes, area);
    if (size == 0) return nullptr;
    auto state = std::make_unique<ScreenImage::State>();
    // A kept segment has its pages on both sides already: one request copies the area in.
    state->segment = kept != nullptr ? kept->take(display, size) : nullptr;
    const bool populated = state->segment != nullptr;
    if (!populated) state->segment = attach_segment(display, size);
    if (!state->segment) return nullptr;
    state->kept = kept;
    state->image.reset(XShmCreateImage(display, attributes.visual, static_cast<unsigned>(attributes.depth), ZPixmap,
                                       state->segment->info.shmaddr, &state->segment->info,
                                       static_cast<unsigned>(area.width), static_cast<unsigned>(area.height)));
    if (!state->image) return nullptr;

    ErrorTrap trap(display);
    const bool grabbed = populated ? XShmGetImage(display, root, state->image.get(), area.x, area.y, AllPlanes) != False
                                   : get_in_bands(display, root, *state->image, area);
    if (!grabbed || trap.error()) {
        // A segment the server no longer knows is not kept; its detach may fail too, inside the trap.
        state->kept = nullptr;
        state.reset();
        return nullptr;
    }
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

std::expected<ScreenImage, std::string> grab_area(Display* display, const Area& area, KeptSegment* kept) {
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
    if (auto shared = grab_shared(display, root, attributes, area, kept)) return ScreenImage(std::move(shared));

    auto state = std::make_unique<ScreenImage::State>();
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
