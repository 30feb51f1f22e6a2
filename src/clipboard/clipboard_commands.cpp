#include "clipboard/clipboard_commands.h"

#include "clipboard/clipboard.h"

namespace bridge {

void register_clipboard_commands(CommandTable& table, platform::Clipboard& clipboard) {
    table.add("copy_image_to_clipboard", [&clipboard](const Args& args) -> std::expected<std::string, std::string> {
        auto png = args.bytes("pngBytes");
        if (!png) return std::unexpected(png.error());
        if (auto copied = clipboard::copy_image_to_clipboard(clipboard, *png); !copied)
            return std::unexpected(copied.error());
        return std::string(null_result);
    });
}

}  // namespace bridge
