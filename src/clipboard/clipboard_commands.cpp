/*
 * Registers one command that reads the `pngBytes` argument, passes it to the clipboard function
 * and answers with `null_result`, since success carries no data.
 */
#include "clipboard/clipboard_commands.h"

#include "base/try.h"
#include "clipboard/clipboard.h"

namespace bridge {

void register_clipboard_commands(CommandTable& table, platform::Clipboard& clipboard) {
    table.add("copy_image_to_clipboard", [&clipboard](const Args& args) -> std::expected<std::string, std::string> {
        auto png = QV_TRY(args.bytes("pngBytes"));
        QV_TRY(clipboard::copy_image_to_clipboard(clipboard, png));
        return std::string(null_result);
    });
}

}  // namespace bridge
