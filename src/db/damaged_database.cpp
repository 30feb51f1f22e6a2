/*
 * Moves an unreadable database out of the way and remembers that its successor still has to be
 * refilled. The mark is the user version in the new file's header, so it survives a restart until
 * it is cleared. The listener is shared by the whole process behind a mutex, and the announcement
 * is separate from the move, so the caller decides when to make it.
 */
#include "db/damaged_database.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace db {

namespace {

// SQLite leaves the header's user version to the application; the stores use no other value than 0.
constexpr int started_after_damage_version = 1;

std::mutex listener_mutex;
DamageListener& listener() {
    static DamageListener current;
    return current;
}

}  // namespace

std::expected<std::filesystem::path, std::string> set_aside_damaged(const std::filesystem::path& file) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::filesystem::path kept = file;
    kept += ".damaged-" + std::to_string(milliseconds);
    // The database goes first: when it cannot be renamed, the function returns with its journals
    // still in place.
    if (std::rename(file.c_str(), kept.c_str()) != 0)
        return std::unexpected(std::error_code(errno, std::system_category()).message());
    // A journal left beside the damaged file belongs to it: the fresh database must not replay it.
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        std::filesystem::path journal = file;
        journal += suffix;
        std::filesystem::path kept_journal = kept;
        // The suffix follows the time, as in `captures.db.damaged-1700000000000-wal`, so the kept
        // files still belong together by name.
        kept_journal += suffix;
        std::error_code ignored;
        if (std::filesystem::exists(journal, ignored)) std::filesystem::rename(journal, kept_journal, ignored);
    }
    return kept;
}

std::expected<void, std::string> mark_started_after_damage(Connection& connection) {
    return connection.execute("PRAGMA user_version = " + std::to_string(started_after_damage_version));
}

// A failure at any step counts as unmarked.
bool started_after_damage(Connection& connection) {
    auto statement = connection.prepare("PRAGMA user_version");
    if (!statement) return false;
    auto row = statement->step();
    if (!row || !*row) return false;
    auto version = statement->u32(0);
    return version && *version == started_after_damage_version;
}

std::expected<void, std::string> clear_started_after_damage(Connection& connection) {
    return connection.execute("PRAGMA user_version = 0");
}

void set_damage_listener(DamageListener new_listener) {
    std::lock_guard lock(listener_mutex);
    listener() = std::move(new_listener);
}

void announce_damage(const std::filesystem::path& kept_as) {
    DamageListener current;
    {
        std::lock_guard lock(listener_mutex);
        // The copy lets the listener run without the lock, so it may set a new listener without a
        // deadlock.
        current = listener();
    }
    if (current) current(kept_as);
}

std::string damage_notice(const std::filesystem::path& kept_as) {
    return "The capture history could not be read, so a new one was started and filled again from the "
           "capture files; their annotations and cloud links could not be recovered. The damaged history "
           "was kept as " +
           kept_as.string() + ".";
}

}  // namespace db
