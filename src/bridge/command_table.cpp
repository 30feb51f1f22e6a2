#include "bridge/command_table.h"

#include <exception>

#include "json/writer.h"

namespace bridge {

void CommandTable::add(std::string name, Handler handler) {
    m_handlers.insert_or_assign(std::move(name), std::move(handler));
}

bool CommandTable::contains(std::string_view name) const {
    return m_handlers.find(name) != m_handlers.end();
}

Reply CommandTable::dispatch(std::string_view name, std::string_view body, BodyKind kind) const {
    WireReply reply = dispatch(name, body, kind, ReplyForm::Json);
    return {reply.ok, std::move(reply.body)};
}

WireReply CommandTable::dispatch(std::string_view name, std::string_view body, BodyKind kind,
                                 ReplyForm accepted) const {
    const auto failure = [](std::string text) { return WireReply{false, ReplyForm::Json, json::quote(text)}; };
    const auto handler = m_handlers.find(name);
    if (handler == m_handlers.end()) return failure("Command " + std::string(name) + " not found");
    const Args args(name, body, kind);
    // A page waits for its answer, so not even a failure of the program itself (an allocation
    // that cannot be met) may leave a call without one.
    try {
        auto result = handler->second(args);
        if (!result) return failure(std::move(result.error()));
        WireBody written = std::move(*result).write(accepted);
        return {true, written.form, std::move(written.body)};
    } catch (const std::exception& e) {
        return failure("Command " + std::string(name) + " failed: " + e.what());
    }
}

}  // namespace bridge
