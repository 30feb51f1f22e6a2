/*
 * Wraps SQLite's C interface in two owning types: a connection prepares statements, and a
 * statement is bound, stepped and read before it finalises itself. Failures come back as text,
 * mostly the connection's latest error message, which is why it is fetched right after the failing
 * call. A statement keeps the connection's raw handle for those messages, so it must not outlive
 * the connection. Moving either type leaves null handles behind, which SQLite closes and finalises
 * as no-ops.
 */
#include "db/connection.h"

#include <sqlite3.h>

#include <utility>

namespace db {

namespace {

constexpr int busy_timeout_ms = 5000;

std::string_view type_name(int type) {
    switch (type) {
        case SQLITE_INTEGER:
            return "Integer";
        case SQLITE_FLOAT:
            return "Real";
        case SQLITE_TEXT:
            return "Text";
        case SQLITE_BLOB:
            return "Blob";
        default:
            return "Null";
    }
}

}  // namespace

std::expected<Connection, std::string> Connection::open(const std::filesystem::path& file) {
    sqlite3* handle = nullptr;
    // SQLite takes no lock of its own for this connection, so it and its statements must not be
    // used by two threads at once.
    const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX;
    const int rc = sqlite3_open_v2(file.c_str(), &handle, flags, nullptr);
    if (rc != SQLITE_OK) {
        // A failed open can still hand back a handle. It holds the message and has to be closed,
        // so the text is copied out first.
        std::string message = handle ? sqlite3_errmsg(handle) : sqlite3_errstr(rc);
        sqlite3_close(handle);
        return std::unexpected(std::move(message));
    }
    sqlite3_extended_result_codes(handle, 1);
    sqlite3_busy_timeout(handle, busy_timeout_ms);
    return Connection(handle);
}

Connection::Connection(Connection&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        sqlite3_close(m_handle);
        m_handle = std::exchange(other.m_handle, nullptr);
    }
    return *this;
}

Connection::~Connection() {
    // Every statement is finalised before its connection goes, so a plain close always succeeds.
    sqlite3_close(m_handle);
}

std::expected<void, std::string> Connection::execute(std::string_view sql) {
    auto statement = prepare(sql);
    if (!statement) return std::unexpected(statement.error());
    return statement->run();
}

std::expected<Statement, std::string> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    // The length is passed, so `sql` needs no terminator. SQLite compiles the first statement only
    // and the rest is dropped.
    const int rc = sqlite3_prepare_v2(m_handle, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return std::unexpected(error_message());
    }
    return Statement(m_handle, stmt);
}

// Opening does not read the file's content, so a small query on the schema is what brings the
// damage to light. Its result code is kept past the finalise and judged last.
bool Connection::holds_damaged_file() {
    sqlite3_stmt* stmt = nullptr;
    int rc = sqlite3_prepare_v2(m_handle, "SELECT count(*) FROM sqlite_schema", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    // Extended codes keep the basic one in the low byte: SQLITE_CORRUPT_INDEX is 779, and 779 &
    // 0xFF is 11, SQLITE_CORRUPT.
    rc &= 0xFF;
    return rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT;
}

std::string Connection::error_message() const {
    return sqlite3_errmsg(m_handle);
}

Statement::Statement(Statement&& other) noexcept
    : m_db(std::exchange(other.m_db, nullptr)), m_stmt(std::exchange(other.m_stmt, nullptr)) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        sqlite3_finalize(m_stmt);
        m_db = std::exchange(other.m_db, nullptr);
        m_stmt = std::exchange(other.m_stmt, nullptr);
    }
    return *this;
}

Statement::~Statement() {
    sqlite3_finalize(m_stmt);
}

std::expected<void, std::string> Statement::bind_text(int index, std::string_view value) {
    // SQLITE_TRANSIENT makes SQLite copy the text, so the view may end before the statement runs.
    if (sqlite3_bind_text64(m_stmt, index, value.data(), value.size(), SQLITE_TRANSIENT, SQLITE_UTF8) != SQLITE_OK)
        return std::unexpected(std::string(sqlite3_errmsg(m_db)));
    return {};
}

std::expected<void, std::string> Statement::bind_optional_text(int index, const std::optional<std::string>& value) {
    if (value) return bind_text(index, *value);
    if (sqlite3_bind_null(m_stmt, index) != SQLITE_OK) return std::unexpected(std::string(sqlite3_errmsg(m_db)));
    return {};
}

std::expected<void, std::string> Statement::bind_int(int index, std::int64_t value) {
    if (sqlite3_bind_int64(m_stmt, index, value) != SQLITE_OK)
        return std::unexpected(std::string(sqlite3_errmsg(m_db)));
    return {};
}

std::expected<bool, std::string> Statement::step() {
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(std::string(sqlite3_errmsg(m_db)));
}

std::expected<void, std::string> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return {};
    }
}

void Statement::reset() {
    // The returned code only repeats the last step's failure, which `step` has already reported.
    sqlite3_reset(m_stmt);
}

std::string Statement::type_error(int column, std::string_view expected) const {
    const char* name = sqlite3_column_name(m_stmt, column);
    return "Invalid column type " + std::string(type_name(sqlite3_column_type(m_stmt, column))) + " at index " +
           std::to_string(column) + ", name " + (name ? name : "?") + " (expected " + std::string(expected) + ")";
}

std::expected<std::string, std::string> Statement::text(int column) const {
    if (sqlite3_column_type(m_stmt, column) != SQLITE_TEXT) return std::unexpected(type_error(column, "Text"));
    // The text is fetched before its size, as SQLite asks, so that the size counts the UTF-8
    // bytes.
    const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, column));
    const int size = sqlite3_column_bytes(m_stmt, column);
    if (!data) return std::unexpected(std::string(sqlite3_errmsg(m_db)));
    return std::string(data, static_cast<std::size_t>(size));
}

std::expected<std::optional<std::string>, std::string> Statement::optional_text(int column) const {
    // NULL is settled first because `text` would refuse it.
    if (sqlite3_column_type(m_stmt, column) == SQLITE_NULL) return std::optional<std::string>{};
    auto value = text(column);
    if (!value) return std::unexpected(value.error());
    return std::optional<std::string>(std::move(*value));
}

std::expected<std::uint32_t, std::string> Statement::u32(int column) const {
    if (sqlite3_column_type(m_stmt, column) != SQLITE_INTEGER) return std::unexpected(type_error(column, "Integer"));
    const sqlite3_int64 value = sqlite3_column_int64(m_stmt, column);
    // Checked before the cast, which would turn 4294967296 into 0 and -1 into 4294967295.
    if (value < 0 || value > 0xFFFFFFFFLL)
        return std::unexpected("Integer " + std::to_string(value) + " out of range at index " + std::to_string(column));
    return static_cast<std::uint32_t>(value);
}

int library_version_number() {
    return sqlite3_libversion_number();
}

}  // namespace db
