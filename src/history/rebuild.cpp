/*
 * Refills the captures table from the PNG files lying in the captures folder. The folder is read
 * first, and each file must pass three tests in turn: its name yields an id, it is a regular file,
 * and its header gives a size. Only then does the transaction open, so the write lock is not held
 * while files are read. One prepared statement is rebound for each file.
 */
#include "history/rebuild.h"

#include <sys/stat.h>

#include <ctime>
#include <system_error>
#include <vector>

#include "files/image_header.h"

namespace history {

namespace {

// The id of a file the history itself wrote, or nothing.
std::optional<std::string> capture_id_of(std::string_view name) {
    constexpr std::string_view prefix = "quorvix-";
    constexpr std::string_view suffix = ".png";
    if (!name.starts_with(prefix) || !name.ends_with(suffix)) return std::nullopt;
    const std::string_view id = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Groups of 8, 4, 4, 4 and 12 hex digits joined by four hyphens make 36 characters, which puts
    // the hyphens at 8, 13, 18 and 23. Capital letters are refused.
    if (id.size() != 36) return std::nullopt;
    for (std::size_t i = 0; i < id.size(); ++i) {
        const char c = id[i];
        const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
        if (hyphen_place ? c != '-' : !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return std::nullopt;
    }
    return std::string(id);
}

// The time in the form SQLite's datetime('now') gives, as rows created from bytes carry it.
std::string database_time(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &utc);
    return text;
}

struct FoundCapture {
    std::string id;
    std::string filepath;
    image::ImageSize size;
    std::string created_at;
};

std::vector<FoundCapture> capture_files(const std::filesystem::path& folder) {
    std::vector<FoundCapture> found;
    std::error_code ec;
    // The error_code overloads keep the scan from throwing: a folder that cannot be opened gives
    // an empty list, and an error midway ends the loop with the files found so far.
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const auto id = capture_id_of(it->path().filename().string());
        if (!id) continue;
        struct stat info {};
        // lstat does not follow links, so a symbolic link with a fitting name is passed over, as
        // is a directory.
        if (::lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const auto size = files::read_image_header(it->path(), image::ImageFormat::Png);
        if (!size) continue;
        found.push_back({*id, it->path().string(), *size, database_time(info.st_mtime)});
    }
    return found;
}

}  // namespace

std::expected<std::size_t, std::string> rebuild_from_capture_files(db::Connection& connection,
                                                                   const db::Folders& folders) {
    auto captures_dir = folders.captures_dir();
    if (!captures_dir) return std::unexpected(captures_dir.error());
    const auto found = capture_files(*captures_dir);

    // One transaction: hundreds of rows, and either all of them or none.
    if (auto begun = connection.execute("BEGIN IMMEDIATE"); !begun) return std::unexpected(begun.error());
    auto insert = connection.prepare(
        "INSERT OR IGNORE INTO captures (id, filepath, width, height, created_at) VALUES (?1, ?2, ?3, ?4, ?5)");
    std::size_t added = 0;
    std::optional<std::string> failure;
    if (!insert) failure = insert.error();
    for (const auto& capture : found) {
        if (failure) break;
        insert->reset();
        // All five binds have run before the first result is looked at; the earliest error is the
        // one kept.
        for (auto bound : {insert->bind_text(1, capture.id), insert->bind_text(2, capture.filepath),
                           insert->bind_int(3, capture.size.width), insert->bind_int(4, capture.size.height),
                           insert->bind_text(5, capture.created_at)}) {
            if (!bound && !failure) failure = bound.error();
        }
        if (failure) break;
        if (auto ran = insert->run(); !ran) {
            failure = ran.error();
            break;
        }
        // An id that already has a row is counted too, because OR IGNORE turns that insert into a
        // success that changes nothing.
        ++added;
    }
    // Destroys the prepared statement before COMMIT or ROLLBACK runs. From here on only `failure`
    // tells whether the inserts worked.
    insert = std::unexpected(std::string());
    if (failure) {
        (void)connection.execute("ROLLBACK");
        return std::unexpected(*failure);
    }
    if (auto committed = connection.execute("COMMIT"); !committed) {
        (void)connection.execute("ROLLBACK");
        return std::unexpected(committed.error());
    }
    return added;
}

}  // namespace history
