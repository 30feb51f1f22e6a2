#pragma once

#include <string_view>

#include "platform/secret_store.h"

namespace platform::linux_desktop {

// Why a token cannot be read while its keyring stays locked (the user refused to unlock it).
inline constexpr std::string_view keyring_stayed_locked =
    "the keyring holding the token is locked and was not unlocked";

// The Secret Service (GNOME Keyring, KWallet) through libsecret: one password item per key, found by
// its "service" and "account" attributes in the default collection.
class LibsecretStore final : public platform::SecretStore {
public:
    [[nodiscard]] std::expected<void, std::string> store(const platform::SecretKey& key,
                                                         std::string_view secret) override;
    [[nodiscard]] std::expected<std::optional<std::string>, std::string> lookup(
        const platform::SecretKey& key) override;
    [[nodiscard]] std::expected<void, std::string> remove(const platform::SecretKey& key) override;
};

}  // namespace platform::linux_desktop
