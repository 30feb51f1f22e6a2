// The history listing with upload state on a large database, and the cost of one small command
// with its own open and close; baseline: the sqlite3 shell running the same statements.
#include <cstdio>
#include <fstream>

#include "bench_report.h"
#include "db/testing.h"
#include "history/history.h"
#include "upload_queue/upload_queue.h"

namespace {

constexpr int capture_count = 100'000;
// Divides capture_count evenly: 100,000 / 10,000 gives a stride of 10 in fill_database, so
// captures 0, 10, 20 and so on get a queue entry and exactly this many are made.
constexpr int queued_count = 10'000;

// Created on first use and shared by the database, the shell's path to it and the scripts.
db::testing::TempFolder& data_folder() {
    static db::testing::TempFolder folder;
    return folder;
}

db::Folders& folders() {
    static db::Folders at = db::folders_at(data_folder().path());
    return at;
}

// Has to name the file that history::get_db opens under folders(), or the shell would be timed on
// another database.
std::string db_path() {
    return (data_folder().path() / "captures.db").string();
}

// The queue's get_db is called for its effect alone. The insert into pending_uploads below goes
// through the history connection, so that table has to be there before the statement is prepared.
void fill_database() {
    (void)upload_queue::get_db(folders());
    auto connection = history::get_db(folders());
    // One transaction around all the inserts; without it SQLite would commit each row by itself,
    // and filling would take far longer.
    if (!connection || !connection->execute("BEGIN")) {
        std::fprintf(stderr, "cannot prepare the database\n");
        std::exit(1);
    }
    auto capture = connection->prepare(
        "INSERT INTO captures (id, filepath, width, height, created_at, uploaded_media_id, annotations_json) "
        "VALUES (?1, ?2, 2880, 1800, ?3, ?4, ?5)");
    auto queued = connection->prepare(
        "INSERT INTO pending_uploads (id, filepath, filename, status, attempts, last_error) VALUES (?1, ?2, ?3, ?4, "
        "?5, ?6)");
    // Every field follows from i, so each run measures the same rows. For i = 4242 the time is
    // 2024-07-15T18:42:10.000Z, with a media id (divisible by 3), no annotations (not by 4) and no
    // queue entry (not by 10). Days stop at 28, which keeps the date valid in every month.
    for (int i = 0; i < capture_count; ++i) {
        const std::string id = "capture-" + std::to_string(i);
        char when[32];
        // Spread over about a year, half in each of the two time forms the table holds.
        std::snprintf(when, sizeof when, i % 2 ? "2024-%02d-%02d %02d:%02d:%02d" : "2024-%02d-%02dT%02d:%02d:%02d.000Z",
                      1 + i % 12, 1 + i % 28, i % 24, i % 60, (i / 60) % 60);
        (void)capture->bind_text(1, id);
        (void)capture->bind_text(2, "/home/user/.local/share/captures/quorvix-" + id + ".png");
        (void)capture->bind_text(3, when);
        (void)capture->bind_optional_text(4, i % 3 == 0 ? std::optional<std::string>("media-" + id) : std::nullopt);
        (void)capture->bind_optional_text(
            5, i % 4 == 0 ? std::optional<std::string>(R"([{"id":"a","type":"arrow"}])") : std::nullopt);
        (void)capture->run();
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // next row depends on this.
        capture->reset();
        if (i % (capture_count / queued_count) == 0) {
            (void)queued->bind_text(1, id);
            (void)queued->bind_text(2, "/x/" + id + ".png");
            (void)queued->bind_text(3, id + ".png");
            (void)queued->bind_text(4, i % 2 ? "failed" : "pending");
            (void)queued->bind_int(5, i % 7);
            (void)queued->bind_optional_text(6, i % 2 ? std::optional<std::string>("HTTP 503") : std::nullopt);
            (void)queued->run();
            queued->reset();
        }
    }
    (void)connection->execute("COMMIT");
}

// The limit of 500 matches the LIMIT in the shell's statement; change both together. The size
// check makes a short result an error instead of a flattering time.
void listing(benchmark::State& state) {
    for (auto _ : state) {
        auto listed = history::get_captures_with_sync(500, folders());
        if (!listed || listed->size() != 500) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}

void recent_only(benchmark::State& state) {
    for (auto _ : state) {
        auto listed = history::get_recent_captures(500, folders());
        if (!listed || listed->size() != 500) state.SkipWithError("listing failed");
        benchmark::DoNotOptimize(listed);
    }
}

// The result has two layers: the outer one is empty on failure, the inner one when no row has the
// id. Both count as errors, since a miss would time less work than the baseline does.
void small_command(benchmark::State& state) {
    for (auto _ : state) {
        auto record = history::get_capture("capture-4242", folders());
        if (!record || !*record) state.SkipWithError("get_capture failed");
        benchmark::DoNotOptimize(record);
    }
}

// The script is written, and closed with the temporary stream, before the timed loop. Hashing the
// statement into its name gives each baseline its own file. Each iteration then pays for starting
// the shell, opening the database, running the statements and exiting.
void shell_running(benchmark::State& state, const std::string& sql) {
    const auto script = data_folder().path() / ("script-" + std::to_string(std::hash<std::string>{}(sql)) + ".sql");
    std::ofstream(script) << sql;
    for (auto _ : state) {
        if (!bench::run_quietly({"sqlite3", db_path()}, script.c_str()))
            state.SkipWithError("the sqlite3 shell failed");
    }
}

const std::string columns =
    "id, filepath, thumbnail_path, width, height, created_at, uploaded_media_id, annotations_json";

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    std::fprintf(stderr, "filling %d captures and %d queue entries...\n", capture_count, queued_count);
    // Must come before the benchmarks run, as they only read; its cost stays outside every timing.
    fill_database();

    benchmark::RegisterBenchmark("get_captures_with_sync/500", listing)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("get_recent_captures/500 (its first step)", recent_only)
        ->Unit(benchmark::kMillisecond);
    // Two plain SELECTs without a join: the newest 500 captures, then the whole queue table.
    benchmark::RegisterBenchmark("sqlite3 shell: same listing", [](benchmark::State& s) {
        shell_running(s, "SELECT " + columns +
                             " FROM captures ORDER BY created_at DESC LIMIT 500;\n"
                             "SELECT id, status, last_error FROM pending_uploads;\n");
    })->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("get_capture (open, read, close)", small_command)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sqlite3 shell: same read", [](benchmark::State& s) {
        shell_running(s, "SELECT " + columns + " FROM captures WHERE id = 'capture-4242';\n");
    })->Unit(benchmark::kMillisecond);

    // The names must equal the registered ones exactly, because the reporter silently drops a pair
    // when either name has no measurement. get_recent_captures has no pair, so it shows up in the
    // usual table only.
    bench::RatioReporter reporter({{"get_captures_with_sync/500", "sqlite3 shell: same listing"},
                                   {"get_capture (open, read, close)", "sqlite3 shell: same read"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
