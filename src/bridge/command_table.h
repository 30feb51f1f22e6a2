#pragma once

#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "bridge/args.h"
#include "bridge/command_result.h"
#include "bridge/serial_queue.h"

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

// Where a command runs. A command whose work may wait on something outside the program (a database
// another process holds, a file, the Secret Service asking the user) names a lane: its calls run on
// that lane's own worker thread, one at a time in the order they came, so the main loop never waits
// for them. Commands of one store share a lane, which keeps their order. The main lane runs a call
// on the main thread as it arrives.
inline constexpr std::string_view main_lane = "";

// Hands a function to the main thread, which runs it soon; callable from any thread.
using MainThreadPoster = std::function<void(std::function<void()>)>;

// Receives a call's reply, on the main thread.
using ReplySink = std::function<void(WireReply)>;

// The named commands the pages may call. Every call gets exactly one reply, whatever happens.
class CommandTable {
public:
    // A later add under the same name replaces the earlier handler. A handler on a lane other than
    // the main one must be safe to run on a thread of its own.
    void add(std::string name, Handler handler, std::string_view lane = main_lane);
    [[nodiscard]] bool contains(std::string_view name) const;
    [[nodiscard]] std::string_view lane_of(std::string_view name) const;

    // Runs the call at once on the calling thread, whatever its lane.
    [[nodiscard]] Reply dispatch(std::string_view name, std::string_view body, BodyKind kind) const;
    [[nodiscard]] WireReply dispatch(std::string_view name, std::string_view body, BodyKind kind,
                                     ReplyForm accepted) const;

    // Runs the call on its lane and gives its reply to `on_reply` on the main thread. Until a
    // poster is set, every call runs at once on the calling thread.
    void set_main_thread_poster(MainThreadPoster poster);
    void dispatch_on_lane(std::string_view name, std::string body, BodyKind kind, ReplyForm accepted,
                          ReplySink on_reply) const;

private:
    struct Entry {
        Handler handler;
        std::string lane;
    };
    struct Lanes {
        std::mutex mutex;
        std::map<std::string, std::unique_ptr<SerialQueue>, std::less<>> queues;
    };
    [[nodiscard]] SerialQueue& queue_of(const std::string& lane) const;

    std::map<std::string, Entry, std::less<>> m_handlers;
    MainThreadPoster m_post_to_main;
    // Last, so the workers stop before the handlers they run are gone.
    std::unique_ptr<Lanes> m_lanes = std::make_unique<Lanes>();
};

}  // namespace bridge
