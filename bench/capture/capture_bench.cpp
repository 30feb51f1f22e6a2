// Whole-command latency of capture_fullscreen and capture_region (800x600 of the screen), dispatched
// through the command table as a page's call is, on the screen of $DISPLAY, against ImageMagick's
// `import -window root` with and without -crop and against `xwd -root` (a grab with no compression,
// the floor of any capture), all in the same run and interleaved. Then the crop's PNG settings.
//
//   capture_bench TOOL_FOLDER WORK_FOLDER [ROUNDS]
//
// bench/capture/run.sh sets up the screen and runs it.

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "capture/capture_commands.h"
#include "capture/tool_process.h"
#include "image/png_encoder.h"
#include "platform/window_list.h"
#include "scene.h"

namespace {

struct NoWindows final : platform::WindowList {
    std::expected<std::vector<platform::WindowListEntry>, std::string> list_windows() override { return {}; }
};

double wall_ms() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Processor time of this process and of its ended children, user and system.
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
    std::function<std::size_t()> run;  // the size of what it produced
};

std::size_t file_size(const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return 0;
    std::fseek(file, 0, SEEK_END);
    const long size = std::ftell(file);
    std::fclose(file);
    return static_cast<std::size_t>(size);
}

std::function<std::size_t()> process(std::vector<std::string> command, std::string output) {
    return [command = std::move(command), output = std::move(output)] {
        const auto found = capture::find_tool({.search_path = std::getenv("PATH")}, command[0]);
        const auto ended =
            found ? capture::run_tool(*found, {command.begin() + 1, command.end()}) : std::unexpected("");
        if (!ended || !ended->succeeded()) {
            std::fprintf(stderr, "capture_bench: %s failed\n", command[0].c_str());
            std::exit(1);
        }
        return file_size(output);
    };
}

std::function<std::size_t()> command(const bridge::CommandTable& table, std::string name, std::string body) {
    return [&table, name = std::move(name), body = std::move(body)] {
        const auto reply = table.dispatch(name, body, bridge::BodyKind::Json);
        if (!reply.ok) {
            std::fprintf(stderr, "capture_bench: %s: %s\n", name.c_str(), reply.json.c_str());
            std::exit(1);
        }
        // The reply is the byte array's JSON text; count the PNG's bytes, not its digits.
        return static_cast<std::size_t>(std::ranges::count(reply.json, ',') + 1);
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: capture_bench TOOL_FOLDER WORK_FOLDER [ROUNDS]\n");
        return 2;
    }
    const std::string tools = argv[1];
    const std::string work = argv[2];
    const int rounds = argc > 3 ? std::atoi(argv[3]) : 15;
    constexpr char kRegion[] = R"({"x": 1040, "y": 600, "width": 800, "height": 600})";

    NoWindows windows;
    bridge::CommandTable table;
    capture::register_capture_commands(
        table, windows, {.tool_search = {.install_folder = tools, .search_path = ""}, .temporary_folder = work});

    const std::vector<Contender> contenders = {
        {"capture_fullscreen", command(table, "capture_fullscreen", "{}")},
        {"import -window root", process({"import", "-window", "root", work + "/import.png"}, work + "/import.png")},
        {"xwd -root", process({"xwd", "-root", "-silent", "-out", work + "/screen.xwd"}, work + "/screen.xwd")},
        {"capture_region", command(table, "capture_region", kRegion)},
        {"import -crop",
         process({"import", "-window", "root", "-crop", "800x600+1040+600", work + "/crop.png"}, work + "/crop.png")},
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

    std::printf("Whole capture, 2880x1800 synthetic desktop, %d interleaved rounds (%s)\n", rounds,
                "wall and processor time; the X server's share is in the wall time only");
    std::printf("%-20s %10s %9s %10s %12s %12s %10s\n", "", "median ms", "best ms", "cpu ms", "vs baseline",
                "cpu vs base", "KB");
    const std::map<std::string, std::string> baseline_of = {{"capture_fullscreen", "import -window root"},
                                                            {"xwd -root", "capture_fullscreen"},
                                                            {"capture_region", "import -crop"}};
    for (const auto& contender : contenders) {
        const Samples& s = samples[contender.name];
        std::printf("%-20s %10.1f %9.1f %10.1f", contender.name.c_str(), median(s.wall),
                    *std::ranges::min_element(s.wall), median(s.cpu));
        if (const auto base = baseline_of.find(contender.name); base != baseline_of.end()) {
            const Samples& b = samples[base->second];
            std::printf(" %11.1fx %11.1fx", median(b.wall) / median(s.wall), median(b.cpu) / median(s.cpu));
        } else {
            std::printf(" %12s %12s", "", "");
        }
        std::printf(" %10zu\n", s.bytes / 1024);
    }
    std::printf(
        "(vs baseline: how many times faster than import for our commands; xwd is shown as the floor,\n"
        " its figure is how many times faster than capture_fullscreen it is)\n");
    print_crop_settings();
    return 0;
}
