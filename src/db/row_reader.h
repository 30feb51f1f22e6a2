#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>

#include "db/connection.h"

namespace db {

// Reads the columns of the current row in turn and keeps the first conversion failure, so that
// turning a row into a record reads as a plain list of columns.
class RowReader {
public:
    explicit RowReader(const Statement& row) : m_row(row) {}

    std::string text(int column) { return take(m_row.text(column)); }
    std::optional<std::string> optional_text(int column) { return take(m_row.optional_text(column)); }
    std::uint32_t u32(int column) { return take(m_row.u32(column)); }

    // The record built from the columns, or the first failure met while reading them.
    template <typename Record>
    [[nodiscard]] std::expected<Record, std::string> finish(Record record) {
        if (m_error) return std::unexpected(std::move(*m_error));
        return record;
    }

private:
    template <typename T>
    T take(std::expected<T, std::string> value) {
        if (value) return std::move(*value);
        if (!m_error) m_error = std::move(value.error());
        return T{};
    }

    const Statement& m_row;
    std::optional<std::string> m_error;
};

}  // namespace db
