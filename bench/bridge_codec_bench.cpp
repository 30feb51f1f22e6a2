// Moves a 5 MiB capture through the command bridge both ways, as the pages do with every
// screenshot, and compares with a general-purpose JSON library doing the same work:
//   decode: a whole `set_pending_capture` call body (about 18 MB of JSON) through dispatch;
//   encode: the `get_pending_capture` result for the same bytes.
// Rates are MB (10^6 bytes) of JSON text per second of CPU time.
// Run: build-a/bench/bridge_codec_bench (the summary at the end gives rates and ratios).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "bridge/core_commands.h"
#include "json/byte_array.h"

namespace {

constexpr std::size_t capture_size = 5 * 1024 * 1024;

// Compressed image data looks random; random bytes give the realistic mix of one-, two- and
// three-digit numbers.
const std::vector<std::uint8_t>& capture() {
    static const std::vector<std::uint8_t> bytes = [] {
        std::mt19937 generator(42);
        std::uniform_int_distribution<int> byte(0, 255);
        std::vector<std::uint8_t> b(capture_size);
        for (auto& x : b) x = static_cast<std::uint8_t>(byte(generator));
        return b;
    }();
    return bytes;
}

const std::string& set_pending_capture_body() {
    static const std::string body = [] {
        std::string text = "{\"data\":";
        json::append_byte_array(text, capture());
        text += '}';
        return text;
    }();
    return body;
}

struct Bridge {
    Bridge() { bridge::register_handoff_commands(table, state); }
    bridge::CaptureState state;
    bridge::CommandTable table;
};

void ours_decode(benchmark::State& state) {
    Bridge bridge;
    const std::string& body = set_pending_capture_body();
    for (auto _ : state) {
        const bridge::Reply reply = bridge.table.dispatch("set_pending_capture", body, bridge::BodyKind::Json);
        if (!reply.ok) state.SkipWithError(reply.json.c_str());
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void nlohmann_decode(benchmark::State& state) {
    const std::string& body = set_pending_capture_body();
    for (auto _ : state) {
        const nlohmann::json call = nlohmann::json::parse(body);
        auto bytes = call.at("data").get<std::vector<std::uint8_t>>();
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
}

void ours_encode(benchmark::State& state) {
    Bridge bridge;
    std::size_t text_bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        bridge.state.set_pending_capture(capture());
        state.ResumeTiming();
        const bridge::Reply reply = bridge.table.dispatch("get_pending_capture", "", bridge::BodyKind::Json);
        text_bytes += reply.json.size();
        benchmark::DoNotOptimize(reply);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text_bytes));
}

void nlohmann_encode(benchmark::State& state) {
    std::size_t text_bytes = 0;
    for (auto _ : state) {
        const std::string text = nlohmann::json(capture()).dump();
        text_bytes += text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(text_bytes));
}

// Several repetitions, of which the summary takes the best: on a machine shared with builds the
// slow runs measure the neighbours, not the code.
BENCHMARK(ours_decode)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(nlohmann_decode)->Unit(benchmark::kMillisecond)->Repetitions(3);
BENCHMARK(ours_encode)->Unit(benchmark::kMillisecond)->Repetitions(5);
BENCHMARK(nlohmann_encode)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The console report plus a summary of rates and ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const auto rate = run.counters.find("bytes_per_second");
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && rate != run.counters.end()) {
                double& best = m_rates[run.run_name.function_name];
                best = std::max(best, rate->second.value);
            }
        }
    }

    void summarise() const {
        std::printf("\nJSON text of a %zu MiB byte array through the command bridge (CPU time, best run):\n",
                    capture_size / (1024 * 1024));
        for (const char* direction : {"decode", "encode"}) {
            const double ours = rate(std::string("ours_") + direction);
            const double baseline = rate(std::string("nlohmann_") + direction);
            std::printf("  %s: ours %8.1f MB/s   nlohmann-json %7.1f MB/s   ratio %5.1fx\n", direction, ours / 1e6,
                        baseline / 1e6, baseline > 0 ? ours / baseline : 0.0);
        }
    }

private:
    [[nodiscard]] double rate(const std::string& name) const {
        const auto found = m_rates.find(name);
        return found == m_rates.end() ? 0.0 : found->second;
    }

    std::map<std::string, double> m_rates;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.summarise();
    benchmark::Shutdown();
    return 0;
}
