/*
 * Passes captures between pages through the CaptureState given at registration. Setting commands
 * store decoded bytes, and the matching get commands take them out, so a second get finds nothing.
 * No lane is named, so dispatch_on_lane runs these handlers on the calling thread.
 */
#include "base/try.h"
#include "bridge/core_commands.h"

namespace bridge {

void register_handoff_commands(CommandTable& table, CaptureState& state) {
    table.add("set_pending_capture", [&state](const Args& args) -> std::expected<std::string, std::string> {
        // Decoding comes first: on an error the handler returns here and an earlier capture stays
        // in place.
        auto data = QV_TRY(args.bytes("data"));
        state.set_pending_capture(std::move(data));
        return std::string(null_result);
    });

    table.add("get_pending_capture", [&state](const Args&) -> std::expected<CommandResult, std::string> {
        return CommandResult::bytes_or_null(state.take_pending_capture());
    });

    // Lets an opener of several editors wait until one has taken its capture before the next is
    // put in the single slot.
    table.add("pending_capture_waiting", [&state](const Args&) -> std::expected<std::string, std::string> {
        return std::string(state.has_pending_capture() ? "true" : "false");
    });

    table.add("set_multi_pending", [&state](const Args& args) -> std::expected<std::string, std::string> {
        auto images = QV_TRY(args.byte_arrays("images"));
        state.set_multi_pending(std::move(images));
        return std::string(null_result);
    });

    // With nothing waiting this answers an empty list, where get_pending_capture answers null.
    table.add("get_multi_pending", [&state](const Args&) -> std::expected<CommandResult, std::string> {
        return CommandResult::byte_list(state.take_multi_pending());
    });
}

}  // namespace bridge
