/*
 * Keeps the toolbar's position and collapsed flag as a small JSON file in the data folder. Reading
 * is lenient: the bytes pass through a size-limited read, the parser and the field checks, and a
 * failure in any of these gives an empty optional. Only a data folder that cannot be resolved is
 * an error. Saving reports its failures, and both directions use the same JSON field names.
 */
#include "toolbar_state.h"

#include <cmath>

#include "file_io.h"
#include "json/json.h"
#include "locations.h"

namespace storage {
namespace {

// A state is three small fields; anything much larger is not one.
constexpr std::size_t largest_state_file = 4096;

// Missing, non-numeric and non-finite values all come back as nullopt, so the caller needs one
// check.
std::optional<double> finite_number(const json::Value& object, std::string_view key) {
    const json::Value* value = object.find(key);
    // The type is tested before as_double is called on the value.
    if (value == nullptr || !value->is_number()) return std::nullopt;
    double number = value->as_double();
    if (!std::isfinite(number)) return std::nullopt;
    return number;
}

}  // namespace

json::Value toolbar_state_to_json(const ToolbarState& state) {
    return json::Value::Object{{"x", state.x}, {"y", state.y}, {"collapsed", state.collapsed}};
}

std::expected<ToolbarState, std::string> toolbar_state_from_json(const json::Value& value) {
    if (!value.is_object()) return std::unexpected("a toolbar state is an object");
    auto x = finite_number(value, "x");
    auto y = finite_number(value, "y");
    if (!x || !y) return std::unexpected("a toolbar state needs finite numbers x and y");
    const json::Value* collapsed = value.find("collapsed");
    if (collapsed == nullptr || !collapsed->is_bool())
        return std::unexpected("a toolbar state needs a boolean collapsed");
    return ToolbarState{.x = *x, .y = *y, .collapsed = collapsed->as_bool()};
}

std::expected<std::optional<ToolbarState>, std::string> read_toolbar_state() {
    auto folder = get_data_dir();
    if (!folder) return std::unexpected(folder.error());
    auto text = read_text_file(*folder / toolbar_state_file_name, largest_state_file);
    // A first start, with no file yet, also ends here and counts as having no saved state.
    if (!text) return std::optional<ToolbarState>{};
    auto parsed = json::parse(*text);
    if (!parsed) return std::optional<ToolbarState>{};
    auto state = toolbar_state_from_json(*parsed);
    // The description of what was wrong is dropped; callers see the same empty result as for a
    // missing file.
    if (!state) return std::optional<ToolbarState>{};
    return std::optional<ToolbarState>{*state};
}

std::expected<void, std::string> save_toolbar_state(const ToolbarState& state) {
    auto folder = get_data_dir();
    if (!folder) return std::unexpected(folder.error());
    auto written = write_file_atomically(*folder / toolbar_state_file_name, json::write(toolbar_state_to_json(state)));
    if (!written) return std::unexpected("Failed to write toolbar state: " + written.error());
    return {};
}

}  // namespace storage
