// The settings reader and the deep-link parser on arbitrary text: never a crash, an overread or a
// hang. A settings file the reader accepts is written back in a form it reads to the same record;
// a deep-link notification acts only through the shell's window calls, never anything else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "app/deep_links.h"
#include "app/fake_shell.h"
#include "app/url.h"
#include "storage/settings.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

void settings_reader(std::string_view text) {
    auto settings = storage::parse_settings_file(text);
    if (!settings) return;
    auto again = storage::parse_settings_file(storage::format_settings_file(*settings));
    check(again && *again == *settings);
}

void deep_links(std::string_view text) {
    (void)app::parse_url(text);
    const bool names_auth = app::deep_link_names_auth(text);
    app::testing::FakeShell shell;
    shell.windows = {"toolbar"};
    // The same text as a whole notification (a JSON payload) and as one address.
    app::handle_deep_link_notification(text, shell);
    app::handle_deep_link(text, shell);
    check(shell.created.empty() && shell.events().empty());
    for (const auto& request : shell.requests) check(request == "show toolbar" || request == "focus toolbar");
    if (!names_auth) {
        // A plain address that does not name auth must have changed nothing by itself.
        app::testing::FakeShell quiet;
        quiet.windows = {"toolbar"};
        app::handle_deep_link(text, quiet);
        check(quiet.requests.empty());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    settings_reader(text);
    deep_links(text);
    return 0;
}
