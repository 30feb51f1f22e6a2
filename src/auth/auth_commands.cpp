#include "auth/auth_commands.h"

#include "auth/auth.h"
#include "base/try.h"
#include "json/writer.h"

namespace bridge {
namespace {

// The Secret Service may ask the user to unlock the keyring and wait for the answer: its calls run
// on a lane of their own so the windows keep painting and other commands keep answering meanwhile.
constexpr std::string_view credentials_lane = "credentials";

}  // namespace

void register_auth_commands(CommandTable& table, platform::SecretStore& store) {
    using Result = std::expected<std::string, std::string>;

    table.add(
        "store_token",
        [&store](const Args& args) -> Result {
            auto token = QV_TRY(args.string("token"));
            QV_TRY(auth::store_token(store, token));
            return std::string(null_result);
        },
        credentials_lane);

    table.add(
        "get_token",
        [&store](const Args&) -> Result {
            auto token = QV_TRY(auth::get_token(store));
            return token ? json::quote(*token) : std::string(null_result);
        },
        credentials_lane);

    table.add(
        "clear_token",
        [&store](const Args&) -> Result {
            QV_TRY(auth::clear_token(store));
            return std::string(null_result);
        },
        credentials_lane);

    table.add(
        "is_authenticated",
        [&store](const Args&) -> Result {
            auto signed_in = QV_TRY(auth::is_authenticated(store));
            return std::string(signed_in ? "true" : "false");
        },
        credentials_lane);
}

}  // namespace bridge
