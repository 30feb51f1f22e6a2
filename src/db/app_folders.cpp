/*
 * Fills both folder lookups with the storage module's functions, which are not called here.
 */
#include "db/folders.h"
#include "storage/locations.h"

namespace db {

Folders app_folders() {
    return Folders{.data_dir = storage::get_data_dir, .captures_dir = storage::captures_dir_path};
}

}  // namespace db
