#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "bridge/args.h"

namespace bridge {

// One answer to a page: the JSON text of the result when ok, else the JSON string of the error.
struct Reply {
    bool ok;
    std::string json;
};

// A command's operation: its result as JSON text, or the error text (sent as a JSON string).
using Handler = std::function<std::expected<std::string, std::string>(const Args&)>;

// The JSON text of a command that returns nothing.
inline constexpr std::string_view null_result = "null";

// The named commands the pages may call. Every call gets exactly one reply, whatever happens.
// Dispatch runs on the main thread, one call at a time.
class CommandTable {
public:
    // A later add under the same name replaces the earlier handler.
    void add(std::string name, Handler handler);
    [[nodiscard]] bool contains(std::string_view name) const;
    [[nodiscard]] Reply dispatch(std::string_view name, std::string_view body, BodyKind kind) const;

private:
    std::map<std::string, Handler, std::less<>> m_handlers;
};

}  // namespace bridge
