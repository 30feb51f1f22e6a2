// scan_folder over 10 000 image files of mixed formats; baseline: ImageMagick's `identify -ping`
// reading the sizes of the same files.
#include <cstdio>
#include <filesystem>

#include "bench_report.h"
#include "db/testing.h"
#include "files/file_io.h"
#include "files/files.h"

namespace {

// identify needs its loop body to see the same number of files that ours checks for, so both sizes
// come from the one tree this constant fills.
constexpr int file_count = 10'000;

// The folder is created on the first call and shared by make_tree and both benchmarks, so all of
// them see the same path.
db::testing::TempFolder& tree() {
    static db::testing::TempFolder folder;
    return folder;
}

// Copies the fixture images round-robin into 100 folders of 100 files each.
void make_tree() {
    const std::filesystem::path fixtures = QV_SCAN_FIXTURES;
    // These two arrays run in parallel: position k of names is the extension for the contents of
    // position k here. Both must keep six entries, the divisor used below.
    const char* sources[] = {"a.PNG", "b.jpeg", ".hidden.gif", "nested/d.webp", "nested/e.BMP", "nested/deeper/f.jpg"};
    const char* names[] = {"png", "jpeg", "gif", "webp", "bmp", "jpg"};
    std::vector<std::vector<std::uint8_t>> contents;
    for (const char* source : sources)
        contents.push_back(files::read_whole_file(fixtures / source).value_or(std::vector<std::uint8_t>{}));
    for (int i = 0; i < file_count; ++i) {
        const auto folder = tree().path() / ("folder-" + std::to_string(i / 100));
        std::filesystem::create_directories(folder);
        // File 250 lands in folder-2 (250 / 100) with kind 4 (250 % 6), so it is image-250.bmp.
        const int kind = i % 6;
        const auto file = folder / ("image-" + std::to_string(i) + "." + names[kind]);
        if (!files::write_whole_file(file, contents[kind])) {
            std::fprintf(stderr, "cannot write %s\n", file.c_str());
            std::exit(1);
        }
    }
}

void ours(benchmark::State& state) {
    for (auto _ : state) {
        auto scanned = files::scan_folder(tree().path().string());
        if (!scanned || scanned->size() != file_count) state.SkipWithError("scan failed");
        benchmark::DoNotOptimize(scanned);
    }
}

void identify(benchmark::State& state) {
    std::vector<std::string> argv{"identify", "-ping", "-format", "%w %h\n"};
    // The paths are collected before the timed loop, so identify is not charged for the directory
    // walk, while scan_folder is.
    for (const auto& entry : std::filesystem::recursive_directory_iterator(tree().path())) {
        if (entry.is_regular_file()) argv.push_back(entry.path().string());
    }
    for (auto _ : state) {
        if (!bench::run_quietly(argv)) state.SkipWithError("identify failed");
    }
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // The tree must be complete before the benchmarks run, because both read it.
    make_tree();
    benchmark::RegisterBenchmark("scan_folder/10000 files", ours)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("identify -ping: same files", identify)->Unit(benchmark::kMillisecond)->Iterations(2);
    bench::RatioReporter reporter(
        {std::pair<std::string, std::string>{"scan_folder/10000 files", "identify -ping: same files"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
