/*
 * Finds a command by name, runs its handler and turns whatever comes of it into one reply. Both
 * dispatch overloads and dispatch_on_lane go through run, which makes errors and standard
 * exceptions into JSON strings. A call with a lane runs on that lane's queue and its reply goes
 * back through the main thread poster; other calls are answered before dispatch_on_lane returns.
 */
#include "bridge/command_table.h"

#include <exception>
#include <utility>

#include "json/writer.h"

namespace bridge {
namespace {

WireReply failure(std::string text) {
    return WireReply{false, ReplyForm::Json, json::quote(text)};
}

WireReply run(std::string_view name, const Handler& handler, std::string_view body, BodyKind kind, ReplyForm accepted) {
    const Args args(name, body, kind);
    // A page waits for its answer, so not even a failure of the program itself (an allocation
    // that cannot be met) may leave a call without one.
    try {
        auto result = handler(args);
        if (!result) return failure(std::move(result.error()));
        // Writing stays inside the try, so an exception while the body is built is answered like
        // one from the handler.
        WireBody written = std::move(*result).write(accepted);
        return {true, written.form, std::move(written.body)};
    } catch (const std::exception& e) {
        return failure("Command " + std::string(name) + " failed: " + e.what());
    }
}

WireReply not_found(std::string_view name) {
    return failure("Command " + std::string(name) + " not found");
}

}  // namespace

// The whole entry is replaced, so adding a name again without a lane moves it back to the main
// lane.
void CommandTable::add(std::string name, Handler handler, std::string_view lane) {
    m_handlers.insert_or_assign(std::move(name), Entry{std::move(handler), std::string(lane)});
}

bool CommandTable::contains(std::string_view name) const {
    return m_handlers.find(name) != m_handlers.end();
}

// An unknown name gives the main lane too; contains tells the two apart. The view points into the
// entry, so it must not be kept past a later add of that name.
std::string_view CommandTable::lane_of(std::string_view name) const {
    const auto entry = m_handlers.find(name);
    return entry == m_handlers.end() ? main_lane : std::string_view{entry->second.lane};
}

Reply CommandTable::dispatch(std::string_view name, std::string_view body, BodyKind kind) const {
    WireReply reply = dispatch(name, body, kind, ReplyForm::Json);
    return {reply.ok, std::move(reply.body)};
}

WireReply CommandTable::dispatch(std::string_view name, std::string_view body, BodyKind kind,
                                 ReplyForm accepted) const {
    const auto entry = m_handlers.find(name);
    if (entry == m_handlers.end()) return not_found(name);
    return run(name, entry->second.handler, body, kind, accepted);
}

// Workers read the poster without a lock, so set it before the first call goes to a lane.
void CommandTable::set_main_thread_poster(MainThreadPoster poster) {
    m_post_to_main = std::move(poster);
}

void CommandTable::dispatch_on_lane(std::string_view name, std::string body, BodyKind kind, ReplyForm accepted,
                                    ReplySink on_reply) const {
    const auto entry = m_handlers.find(name);
    if (entry == m_handlers.end()) {
        on_reply(not_found(name));
        return;
    }
    if (entry->second.lane.empty() || !m_post_to_main) {
        on_reply(run(name, entry->second.handler, body, kind, accepted));
        return;
    }
    // The job outlives this call, so it owns the name and body, and its copy of the handler is
    // unaffected by a later add.
    queue_of(entry->second.lane)
        .post([this, command = std::string(name), handler = entry->second.handler, body = std::move(body), kind,
               accepted, on_reply = std::move(on_reply)]() mutable {
            // The shared pointer keeps the posted function copyable, as std::function requires,
            // without copying the body. The reply is moved out when that function runs, so it must
            // run only once.
            auto reply = std::make_shared<WireReply>(run(command, handler, body, kind, accepted));
            m_post_to_main([reply, on_reply = std::move(on_reply)] { on_reply(std::move(*reply)); });
        });
}

// The lock covers the lookup and creation only. The reference stays good afterwards because the
// queue is held by pointer and is not removed from the map while the table lives.
SerialQueue& CommandTable::queue_of(const std::string& lane) const {
    std::lock_guard lock(m_lanes->mutex);
    auto& queue = m_lanes->queues[lane];
    if (!queue) queue = std::make_unique<SerialQueue>();
    return *queue;
}

}  // namespace bridge
