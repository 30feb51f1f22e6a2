// Whole-command latency of capture_fullscreen and capture_region (800x600 of the screen), dispatched
// through the command table as a page's call is, with the reply in the raw byte form the pages take:
// the program's pipeline (a grab in this process of only what is asked for) against the pipeline it
// replaced, kept callable here as the baseline (the screencapture tool writes the whole screen to a
// file, which is read back, and decoded and cropped for a region), interleaved in one run on the
// screen of $DISPLAY. Then the crop's PNG settings.
//
//   capture_bench TOOL_FOLDER WORK_FOLDER [ROUNDS] [--crop-settings]
//
// bench/capture/run.sh sets up the screens and runs it.

#include <X11/Xlib.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "capture/capture_commands.h"
#include "capture/png_settings.h"
#include "image/png_encoder.h"
#include "platform/linux/x11_screen_grabber.h"
#include "platform/window_list.h"
#include "scene.h"
#include "screen_raster.h"
#include "x11_grab.h"

namespace {

struct NoWindows final : platform::WindowList {
    std::expected<std::vector<platform::WindowListEntry>, std::string> list_windows() override { return {}; }
};

double wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of this process (all its threads) and of its ended children, user and system.
double cpu_ms() {
    double total = 0;
    for (const int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage usage{};
        getrusage(who, &usage);
        for (const timeval& t : {usage.ru_utime, usage.ru_stime}) total += t.tv_sec * 1e3 + t.tv_usec / 1e3;
    }
    return total;
}

struct Samples {
    std::vector<double> wall;
    std::vector<double> cpu;
    std::size_t bytes = 0;
};

double median(std::vector<double> values) {
    std::ranges::sort(values);
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Contender {
    std::string name;
    std::string baseline;              // the contender this one is compared with; empty for a baseline
    std::function<std::size_t()> run;  // the size of the PNG it produced
};

std::function<std::size_t()> command(const bridge::CommandTable& table, std::string name, std::string body) {
    return [&table, name = std::move(name), body = std::move(body)] {
        const auto reply = table.dispatch(name, body, bridge::BodyKind::Json, bridge::ReplyForm::Bytes);
        if (!reply.ok) {
            std::fprintf(stderr, "capture_bench: %s: %s\n", name.c_str(), reply.body.c_str());
            std::exit(1);
        }
        return reply.body.size();
    };
}

void print_crop_settings() {
    namespace scene = screencapture::scene;
    const scene::RgbImage desktop = scene::make_desktop(2880, 1800);
    const struct {
        const char* name;
        std::uint32_t x, y;
    } crops[] = {{"over text and panels", 200, 150}, {"over the photo", 1900, 700}};
    std::printf("\nThe crop's PNG settings: 800x600 RGBA out of the synthetic desktop, best processor time of 9\n");
    std::printf("%-22s", "setting");
    for (const auto& crop : crops) std::printf(" %22s %10s", crop.name, "KB");
    std::printf("\n");
    for (const int level : {1, 2, 6}) {
        for (const image::PngFilter filter : {image::PngFilter::none, image::PngFilter::up, image::PngFilter::paeth}) {
            std::printf("level %d filter %-8s", level,
                        filter == image::PngFilter::none ? "none"
                        : filter == image::PngFilter::up ? "up"
                                                         : "paeth");
            for (const auto& crop : crops) {
                double best = 1e12;
                std::size_t bytes = 0;
                for (int run = 0; run < 9; ++run) {
                    auto raster = image::PngRaster::create(800, 600, image::PngColor::rgba);
                    for (std::uint32_t y = 0; y < 600; ++y) {
                        auto row = raster->row(y);
                        const std::uint8_t* in = desktop.pixels.data() + (std::size_t{crop.y + y} * 2880 + crop.x) * 3;
                        for (std::size_t x = 0; x < 800; ++x) {
                            row[x * 4] = in[x * 3];
                            row[x * 4 + 1] = in[x * 3 + 1];
                            row[x * 4 + 2] = in[x * 3 + 2];
                            row[x * 4 + 3] = 0xff;
                        }
                    }
                    timespec start{};
                    timespec end{};
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
                    const auto png = image::encode_png(std::move(*raster), {filter, level});
                    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
                    bytes = png->bytes().size();
                    best = std::min(best, (end.tv_sec - start.tv_sec) * 1e3 + (end.tv_nsec - start.tv_nsec) / 1e6);
                }
                std::printf(" %19.1f ms %10zu", best, bytes / 1024);
            }
            std::printf("\n");
        }
    }
}

double since_ms(double start) {
    return wall_ms() - start;
}

// The full-screen command split into its steps, each the median of `rounds`: the grab; its conversion to
// RGB rows in one pass on one thread and their filter and deflate in stripes (before); the conversion,
// filter and deflate together on the stripes' threads (now); and the command as a whole, whose remainder
// over the grab and the encode is the release of the grab and the reply's copies.
void print_steps(Display* display, const bridge::CommandTable& program, int rounds) {
    std::map<std::string, std::vector<double>> times;
    const Screen* const default_screen = DefaultScreenOfDisplay(display);
    const image::PngOptions screen =
        capture::grab_png_options(static_cast<std::uint32_t>(WidthOfScreen(default_screen)),
                                  static_cast<std::uint32_t>(HeightOfScreen(default_screen)), image::PngColor::rgb);
    for (int round = 0; round < rounds; ++round) {
        double start = wall_ms();
        auto grabbed = screencapture::grab_screen(display);
        times["grab"].push_back(since_ms(start));
        start = wall_ms();
        auto raster = screencapture::to_rgb_raster(grabbed->pixels());
        times["convert to RGB (before)"].push_back(since_ms(start));
        start = wall_ms();
        (void)image::encode_png(std::move(*raster), screen);
        times["filter + deflate (before)"].push_back(since_ms(start));
        auto again = screencapture::grab_screen(display);
        start = wall_ms();
        (void)image::encode_png(std::move(*screencapture::to_rows(again->pixels(), image::PngColor::rgb)), screen);
        times["convert + filter + deflate"].push_back(since_ms(start));
        start = wall_ms();
        (void)program.dispatch("capture_fullscreen", "{}", bridge::BodyKind::Json, bridge::ReplyForm::Bytes);
        times["whole command"].push_back(since_ms(start));
    }
    std::printf("\ncapture_fullscreen step by step (median ms of %d, %u stripes)\n", rounds, screen.stripes);
    for (const char* step : {"grab", "convert to RGB (before)", "filter + deflate (before)",
                             "convert + filter + deflate", "whole command"}) {
        std::printf("%-28s %8.1f\n", step, median(times[step]));
    }
}

// The region command split the same way: the grab of its rectangle alone, into a fresh segment (the first
// capture, and the tool's) and into the segment kept from the capture before; its conversion to RGBA,
// filter and deflate on one thread by libdeflate (before) and together in the stripes its size is worth
// (now); and the command as a whole, whose remainder over the grab and the encode is the argument
// decoding, the screen's layout, the release of the grab and the reply's copies.
void print_region_steps(Display* display, const bridge::CommandTable& program, int rounds, std::string_view body) {
    std::map<std::string, std::vector<double>> times;
    const screencapture::Area area{500, 300, 800, 600};
    const image::PngOptions options = capture::grab_png_options(800, 600, image::PngColor::rgba);
    screencapture::KeptSegment kept;
    (void)screencapture::grab_area(display, area, &kept);
    for (int round = 0; round < rounds; ++round) {
        double start = wall_ms();
        auto grabbed = screencapture::grab_area(display, area);
        times["grab, fresh segment"].push_back(since_ms(start));
        start = wall_ms();
        (void)screencapture::grab_area(display, area, &kept);
        times["grab, kept segment"].push_back(since_ms(start));
        start = wall_ms();
        (void)image::encode_png(std::move(*screencapture::to_rows(grabbed->pixels(), image::PngColor::rgba)),
                                capture::kCropPngOptions);
        times["on one thread (before)"].push_back(since_ms(start));
        start = wall_ms();
        (void)image::encode_png(std::move(*screencapture::to_rows(grabbed->pixels(), image::PngColor::rgba)), options);
        times["convert + filter + deflate"].push_back(since_ms(start));
        start = wall_ms();
        (void)program.dispatch("capture_region", std::string(body), bridge::BodyKind::Json, bridge::ReplyForm::Bytes);
        times["whole command"].push_back(since_ms(start));
    }
    std::printf("\ncapture_region 800x600 step by step (median ms of %d, %u stripes)\n", rounds, options.stripes);
    for (const char* step : {"grab, fresh segment", "grab, kept segment", "on one thread (before)",
                             "convert + filter + deflate", "whole command"}) {
        std::printf("%-28s %8.1f\n", step, median(times[step]));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_bench TOOL_FOLDER WORK_FOLDER [ROUNDS] [--crop-settings]\n");
        return 2;
    }
    const std::string tools = argv[1];
    const std::string work = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
    bool crop_settings = false;
    bool steps = false;
    for (int i = 4; i < argc; ++i) {
        crop_settings = crop_settings || std::string(argv[i]) == "--crop-settings";
        steps = steps || std::string(argv[i]) == "--steps";
    }
    constexpr char kRegion[] = R"({"x": 500, "y": 300, "width": 800, "height": 600})";

    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), &XCloseDisplay);
    if (!display) {
        std::fprintf(stderr, "capture_bench: cannot open the display\n");
        return 1;
    }
    const capture::screencapture::Environment environment{.tool_search = {.install_folder = tools, .search_path = ""},
                                                          .temporary_folder = work};
    platform::linux_desktop::X11ScreenGrabber grabber([&display] { return display.get(); });
    NoWindows windows;
    bridge::CommandTable today;
    capture::register_capture_commands(today, windows, {.environment = environment});
    bridge::CommandTable program;
    capture::register_capture_commands(program, windows, {.grabber = &grabber, .environment = environment});

    const std::vector<Contender> contenders = {
        {"fullscreen, tool (before)", "", command(today, "capture_fullscreen", "{}")},
        {"capture_fullscreen", "fullscreen, tool (before)", command(program, "capture_fullscreen", "{}")},
        {"region, tool+crop (before)", "", command(today, "capture_region", kRegion)},
        {"capture_region 800x600", "region, tool+crop (before)", command(program, "capture_region", kRegion)},
    };
    std::map<std::string, Samples> samples;
    for (const auto& contender : contenders) contender.run();  // warm caches and libraries once
    for (int round = 0; round < rounds; ++round) {
        for (const auto& contender : contenders) {
            const double wall = wall_ms();
            const double cpu = cpu_ms();
            const std::size_t bytes = contender.run();
            Samples& s = samples[contender.name];
            s.wall.push_back(wall_ms() - wall);
            s.cpu.push_back(cpu_ms() - cpu);
            s.bytes = bytes;
        }
    }

    const Screen* screen = DefaultScreenOfDisplay(display.get());
    std::printf("Whole command, %dx%d synthetic desktop, %d interleaved rounds (%s)\n", WidthOfScreen(screen),
                HeightOfScreen(screen), rounds,
                "wall and processor time; the X server's share is in the wall time only");
    std::printf("%-28s %10s %9s %10s %12s %12s %10s %9s\n", "", "median ms", "best ms", "cpu ms", "faster", "cpu less",
                "KB", "size");
    for (const auto& contender : contenders) {
        const Samples& s = samples[contender.name];
        std::printf("%-28s %10.1f %9.1f %10.1f", contender.name.c_str(), median(s.wall),
                    *std::ranges::min_element(s.wall), median(s.cpu));
        if (!contender.baseline.empty()) {
            const Samples& b = samples[contender.baseline];
            std::printf(" %11.1fx %11.1fx %10zu %8.2fx\n", median(b.wall) / median(s.wall),
                        median(b.cpu) / median(s.cpu), s.bytes / 1024,
                        static_cast<double>(s.bytes) / static_cast<double>(b.bytes));
        } else {
            std::printf(" %12s %12s %10zu\n", "", "", s.bytes / 1024);
        }
    }
    std::printf("(faster, cpu less: the baseline's median over this one's; size: this PNG over the baseline's)\n");
    if (steps) {
        print_steps(display.get(), program, rounds);
        print_region_steps(display.get(), program, rounds, kRegion);
    }
    if (crop_settings) print_crop_settings();
    return 0;
}
