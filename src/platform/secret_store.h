#pragma once

#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Names one secret of the user's keyring.
struct SecretKey {
    std::string_view service;
    std::string_view account;
};

// The user's keyring (the Secret Service on Linux). Calls block until the service answers.
// Error texts are the service's own descriptions and never contain the secret.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    // Creates the item or replaces its secret.
    [[nodiscard]] virtual std::expected<void, std::string> store(const SecretKey& key, std::string_view secret) = 0;
    // The secret's bytes, or nothing when no such item exists.
    [[nodiscard]] virtual std::expected<std::optional<std::string>, std::string> lookup(const SecretKey& key) = 0;
    // Deletes the item; a missing item counts as deleted.
    [[nodiscard]] virtual std::expected<void, std::string> remove(const SecretKey& key) = 0;
};

}  // namespace platform
