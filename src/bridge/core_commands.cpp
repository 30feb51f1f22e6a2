/*
 * Fills one table with four groups of commands; only the handoff group gets `state`, and its
 * handlers keep a reference.
 */
#include "bridge/core_commands.h"

#include "history/persistence_commands.h"
#include "thumbnails/thumbnail_commands.h"

namespace bridge {

void register_core_commands(CommandTable& table, CaptureState& state) {
    register_handoff_commands(table, state);
    register_settings_commands(table);
    register_persistence_commands(table);
    register_thumbnail_commands(table);
}

}  // namespace bridge
