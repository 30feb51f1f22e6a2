#include "bridge/core_commands.h"
#include "json/byte_array.h"

namespace bridge {

void register_handoff_commands(CommandTable& table, CaptureState& state) {
    table.add("set_pending_capture", [&state](const Args& args) -> std::expected<std::string, std::string> {
        auto data = args.bytes("data");
        if (!data) return std::unexpected(data.error());
        state.set_pending_capture(std::move(*data));
        return std::string(null_result);
    });

    table.add("get_pending_capture", [&state](const Args&) -> std::expected<std::string, std::string> {
        const auto png = state.take_pending_capture();
        if (!png) return std::string(null_result);
        std::string result;
        json::append_byte_array(result, *png);
        return result;
    });

    table.add("set_multi_pending", [&state](const Args& args) -> std::expected<std::string, std::string> {
        auto images = args.byte_arrays("images");
        if (!images) return std::unexpected(images.error());
        state.set_multi_pending(std::move(*images));
        return std::string(null_result);
    });

    table.add("get_multi_pending", [&state](const Args&) -> std::expected<std::string, std::string> {
        const auto images = state.take_multi_pending();
        std::size_t size = 2;
        for (const auto& image : images) size += image.size() * 4 + 3;
        std::string result;
        result.reserve(size);
        result += '[';
        for (const auto& image : images) {
            if (result.size() > 1) result += ',';
            json::append_byte_array(result, image);
        }
        result += ']';
        return result;
    });
}

}  // namespace bridge
