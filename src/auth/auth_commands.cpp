#include "auth/auth_commands.h"

#include "auth/auth.h"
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
            auto token = args.string("token");
            if (!token) return std::unexpected(token.error());
            if (auto stored = auth::store_token(store, *token); !stored) return std::unexpected(stored.error());
            return std::string(null_result);
        },
        credentials_lane);

    table.add(
        "get_token",
        [&store](const Args&) -> Result {
            auto token = auth::get_token(store);
            if (!token) return std::unexpected(token.error());
            return *token ? json::quote(**token) : std::string(null_result);
        },
        credentials_lane);

    table.add(
        "clear_token",
        [&store](const Args&) -> Result {
            if (auto cleared = auth::clear_token(store); !cleared) return std::unexpected(cleared.error());
            return std::string(null_result);
        },
        credentials_lane);

    table.add(
        "is_authenticated",
        [&store](const Args&) -> Result {
            auto signed_in = auth::is_authenticated(store);
            if (!signed_in) return std::unexpected(signed_in.error());
            return std::string(*signed_in ? "true" : "false");
        },
        credentials_lane);
}

}  // namespace bridge
