#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

struct sqlite3;
struct sqlite3_stmt;

namespace db {

// The lane of every command that works on captures.db: their calls run one at a time, in order,
// away from the main loop (a database held by another process makes a call wait).
inline constexpr std::string_view captures_db_lane = "captures.db";

class Statement;

// One SQLite connection, opened read-write (created when missing) with a 5000 ms busy timeout.
// The stores open one per operation and let it close when the operation returns.
class Connection {
public:
    [[nodiscard]] static std::expected<Connection, std::string> open(const std::filesystem::path& file);

    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection();

    // Runs one statement that takes no parameters and returns no rows of interest.
    [[nodiscard]] std::expected<void, std::string> execute(std::string_view sql);
    [[nodiscard]] std::expected<Statement, std::string> prepare(std::string_view sql);

    [[nodiscard]] std::string error_message() const;
    // Whether the file is no database at all or one whose schema cannot be read: a state no
    // statement will ever get past, unlike a busy or full database.
    [[nodiscard]] bool holds_damaged_file();
    [[nodiscard]] sqlite3* handle() const { return m_handle; }

private:
    explicit Connection(sqlite3* handle) : m_handle(handle) {}
    sqlite3* m_handle = nullptr;
};

// A prepared statement of one connection. Binding and stepping report the database's own text;
// column readers are strict about the stored type, so a row that does not fit its record fails.
class Statement {
public:
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement();

    [[nodiscard]] std::expected<void, std::string> bind_text(int index, std::string_view value);
    [[nodiscard]] std::expected<void, std::string> bind_optional_text(int index,
                                                                      const std::optional<std::string>& value);
    [[nodiscard]] std::expected<void, std::string> bind_int(int index, std::int64_t value);

    // True when a row is ready, false when the statement has finished.
    [[nodiscard]] std::expected<bool, std::string> step();
    // Steps a statement that yields no rows through to its end.
    [[nodiscard]] std::expected<void, std::string> run();
    // Makes the statement ready to run again; its parameters keep their values until bound anew.
    void reset();

    [[nodiscard]] std::expected<std::string, std::string> text(int column) const;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> optional_text(int column) const;
    [[nodiscard]] std::expected<std::uint32_t, std::string> u32(int column) const;

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : m_db(db), m_stmt(stmt) {}
    [[nodiscard]] std::string type_error(int column, std::string_view expected) const;

    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
};

// The SQLite library's version number (3046000 for 3.46.0), for the start-up and test checks.
[[nodiscard]] int library_version_number();

}  // namespace db
