/*
 * Stores, reads and clears one token under a single fixed key of the secret store, putting the
 * name of the failed operation before the store's own error text.
 */
#include "auth/auth.h"

#include "json/utf8.h"

namespace auth {

namespace {

constexpr platform::SecretKey token_key{token_service, token_account};

}  // namespace

std::expected<void, std::string> store_token(platform::SecretStore& store, std::string_view token) {
    auto stored = store.store(token_key, token);
    if (!stored) return std::unexpected("Failed to store token: " + stored.error());
    return {};
}

std::expected<std::optional<std::string>, std::string> get_token(platform::SecretStore& store) {
    auto found = store.lookup(token_key);
    if (!found) return std::unexpected("Failed to get token: " + found.error());
    // Here *found is the optional and **found the text, so a missing token skips the check. The
    // message is fixed and does not quote the secret.
    if (*found && !json::is_valid_utf8(**found))
        return std::unexpected(std::string("Failed to get token: the stored secret is not valid UTF-8 text"));
    return std::move(*found);
}

std::expected<void, std::string> clear_token(platform::SecretStore& store) {
    auto removed = store.remove(token_key);
    if (!removed) return std::unexpected("Failed to clear token: " + removed.error());
    return {};
}

std::expected<bool, std::string> is_authenticated(platform::SecretStore& store) {
    // Going through get_token() means a stored secret that is not UTF-8 is an error here too,
    // under the "Failed to get token" prefix.
    auto token = get_token(store);
    if (!token) return std::unexpected(token.error());
    return token->has_value();
}

}  // namespace auth
