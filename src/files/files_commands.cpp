#include "files/files_commands.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <set>

#include "base/try.h"
#include "files/files.h"
#include "json/writer.h"

namespace bridge {

namespace {

using Result = std::expected<std::string, std::string>;

// Reads and writes of files the user names wait on the disk; a folder scan may take long, so it
// has a lane of its own and never holds up a read.
constexpr std::string_view files_lane = "files";
constexpr std::string_view folder_scan_lane = "folder scan";

// The cancellation flags of the scans running now. A cancel raises every one of them; a scan that
// has not started yet is not touched, so a cancel never reaches the next import.
class RunningScans {
public:
    void add(std::atomic<bool>* flag) {
        std::lock_guard lock(m_mutex);
        m_flags.insert(flag);
    }
    void remove(std::atomic<bool>* flag) {
        std::lock_guard lock(m_mutex);
        m_flags.erase(flag);
    }
    void cancel_all() {
        std::lock_guard lock(m_mutex);
        for (auto* flag : m_flags) flag->store(true);
    }

private:
    std::mutex m_mutex;
    std::set<std::atomic<bool>*> m_flags;
};

}  // namespace

void register_files_commands(CommandTable& table) {
    table.add(
        "read_file_bytes",
        [](const Args& args) -> std::expected<CommandResult, std::string> {
            auto filepath = QV_TRY(args.string("filepath"));
            auto bytes = QV_TRY(files::read_file_bytes(filepath));
            return CommandResult::bytes(std::move(bytes));
        },
        files_lane);

    table.add(
        "save_capture_to_file",
        [](const Args& args) -> Result {
            auto png = QV_TRY(args.bytes("pngBytes"));
            auto path = QV_TRY(args.string("path"));
            QV_TRY(files::save_capture_to_file(png, path));
            return std::string(null_result);
        },
        files_lane);

    auto running = std::make_shared<RunningScans>();
    table.add(
        "scan_folder",
        [running](const Args& args) -> Result {
            auto folder = QV_TRY(args.string("folderPath"));
            std::atomic<bool> cancelled{false};
            running->add(&cancelled);
            auto images = files::scan_folder(folder, {.cancelled = &cancelled});
            running->remove(&cancelled);
            if (!images) return std::unexpected(images.error());
            json::Value::Array items;
            items.reserve(images->size());
            for (const auto& image : *images) {
                items.push_back(json::Value::Object{{"filepath", image.filepath},
                                                    {"filename", image.filename},
                                                    {"width", image.width},
                                                    {"height", image.height}});
            }
            return json::write(items);
        },
        folder_scan_lane);

    // On the main lane: the scan's own lane is busy with the scan.
    table.add("cancel_folder_scan", [running](const Args&) -> Result {
        running->cancel_all();
        return std::string(null_result);
    });
}

}  // namespace bridge
