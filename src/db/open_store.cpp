#include "db/folders.h"

namespace db {

std::expected<Connection, std::string> open_store(const Folders& folders, std::string_view create_table_sql,
                                                  std::string_view create_failure_prefix) {
    auto data_dir = folders.data_dir();
    if (!data_dir) return std::unexpected(data_dir.error());
    auto connection = Connection::open(*data_dir / database_file_name);
    if (!connection) return std::unexpected("Failed to open database: " + connection.error());
    if (auto created = connection->execute(create_table_sql); !created)
        return std::unexpected(std::string(create_failure_prefix) + created.error());
    return connection;
}

}  // namespace db
