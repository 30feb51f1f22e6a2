#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace bench {

// Prints the usual table, then each measured figure beside its baseline from the same run.
class RatioReporter final : public benchmark::ConsoleReporter {
public:
    // Pairs of (ours, baseline) benchmark names.
    explicit RatioReporter(std::vector<std::pair<std::string, std::string>> pairs) : m_pairs(std::move(pairs)) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && run.iterations > 0)
                m_ms[run.run_name.function_name] = run.GetAdjustedRealTime() * to_ms(run.time_unit);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\n%-44s %12s %12s %10s\n", "figure", "ours (ms)", "baseline", "speed-up");
        for (const auto& [ours, baseline] : m_pairs) {
            const auto a = m_ms.find(ours);
            const auto b = m_ms.find(baseline);
            if (a == m_ms.end() || b == m_ms.end()) continue;
            std::printf("%-44s %12.3f %12.3f %9.1fx\n", ours.c_str(), a->second, b->second, b->second / a->second);
        }
    }

private:
    static double to_ms(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond:
                return 1e-6;
            case benchmark::kMicrosecond:
                return 1e-3;
            case benchmark::kMillisecond:
                return 1.0;
            default:
                return 1e3;
        }
    }

    std::vector<std::pair<std::string, std::string>> m_pairs;
    std::map<std::string, double> m_ms;
};

// Runs a program with its standard input from a file (or none) and its output discarded; true when
// it exits with status 0.
bool run_quietly(const std::vector<std::string>& argv, const char* input_file = nullptr);

}  // namespace bench
