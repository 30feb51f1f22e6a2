#pragma once

#include <expected>
#include <optional>
#include <string>

#include "json/value.h"

namespace storage {

// Where the user left the floating toolbar and whether it was collapsed into its bubble, kept across
// restarts in "toolbar-state.json" of the application folder: a file of its own, because the
// settings file's format is fixed. Positions are logical points of the desktop.
struct ToolbarState {
    double x = 0;
    double y = 0;
    bool collapsed = false;
};

inline constexpr std::string_view toolbar_state_file_name = "toolbar-state.json";

[[nodiscard]] json::Value toolbar_state_to_json(const ToolbarState&);
// Needs finite numbers `x` and `y` and a boolean `collapsed`.
[[nodiscard]] std::expected<ToolbarState, std::string> toolbar_state_from_json(const json::Value&);

// The state last saved, or none when nothing was saved or the file does not hold a state (a damaged
// file only costs the toolbar its place). An error only when the folder cannot be resolved.
[[nodiscard]] std::expected<std::optional<ToolbarState>, std::string> read_toolbar_state();
[[nodiscard]] std::expected<void, std::string> save_toolbar_state(const ToolbarState&);

}  // namespace storage
