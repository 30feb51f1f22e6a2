#include "capture/capture_commands.h"

#include "base/try.h"
#include "capture/window.h"

namespace capture {
namespace {

using Result = std::expected<bridge::CommandResult, std::string>;

Result png_result(std::expected<std::vector<std::uint8_t>, std::string> png) {
    return bridge::CommandResult::bytes(QV_TRY(std::move(png)));
}

}  // namespace

void register_capture_commands(bridge::CommandTable& table, platform::WindowList& windows, CaptureSource source) {
    auto shared = std::make_shared<const CaptureSource>(std::move(source));

    table.add("capture_fullscreen",
              [shared](const bridge::Args&) -> Result { return png_result(capture_fullscreen(*shared)); });

    table.add("capture_region", [shared](const bridge::Args& args) -> Result {
        Region region;
        for (auto [key, field] : {std::pair{"x", &region.x}, std::pair{"y", &region.y},
                                  std::pair{"width", &region.width}, std::pair{"height", &region.height}}) {
            *field = QV_TRY(args.u32(key));
        }
        return png_result(capture_region(*shared, region));
    });

    table.add("capture_active_window", [shared, &windows](const bridge::Args&) -> Result {
        if (shared->window_picker) return png_result(shared->window_picker());
        return png_result(window::capture_active_window(windows, *shared));
    });

    // The Screen Recording privacy pane has no counterpart on an X11 desktop: any client may read the
    // screen. The command still answers, as it does wherever the pane cannot be opened.
    table.add("open_screen_recording_settings",
              [](const bridge::Args&) -> Result { return std::string(bridge::null_result); });
}

}  // namespace capture
