#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/secret_store.h"

// The cloud account token, kept in the user's keyring and nowhere else. Every operation goes to the
// keyring; no copy is kept, and the token never appears in an error text.
namespace auth {

inline constexpr std::string_view token_service = "quorvix-desktop";
inline constexpr std::string_view token_account = "api-token";

[[nodiscard]] std::expected<void, std::string> store_token(platform::SecretStore& store, std::string_view token);
// The stored token, or nothing before a sign-in; a secret that is not UTF-8 text is an error.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> get_token(platform::SecretStore& store);
[[nodiscard]] std::expected<void, std::string> clear_token(platform::SecretStore& store);
// Whether a token (any text, an empty one too) is stored. A keyring failure is an error, never false.
[[nodiscard]] std::expected<bool, std::string> is_authenticated(platform::SecretStore& store);

}  // namespace auth
