#pragma once

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "bridge/args.h"
#include "bridge/command_result.h"

namespace bridge {

// One answer to a page: the JSON text of the result when ok, else the JSON string of the error.
struct Reply {
    bool ok;
    std::string json;
};

// One answer as it goes to the page: the result in the form the page accepted when it can take
// it, else JSON; an error is always the JSON string of its text.
struct WireReply {
    bool ok;
    ReplyForm form;
    std::string body;
};

// A command's operation: its result, or the error text (sent as a JSON string).
using Handler = std::function<std::expected<CommandResult, std::string>(const Args&)>;

// The named commands the pages may call. Every call gets exactly one reply, whatever happens.
// Dispatch runs on the main thread, one call at a time.
class CommandTable {
public:
    // A later add under the same name replaces the earlier handler.
    void add(std::string name, Handler handler);
    [[nodiscard]] bool contains(std::string_view name) const;
    [[nodiscard]] Reply dispatch(std::string_view name, std::string_view body, BodyKind kind) const;
    [[nodiscard]] WireReply dispatch(std::string_view name, std::string_view body, BodyKind kind,
                                     ReplyForm accepted) const;

private:
    std::map<std::string, Handler, std::less<>> m_handlers;
};

}  // namespace bridge
