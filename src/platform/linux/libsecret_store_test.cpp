// Runs against a real Secret Service: a fresh, unlocked gnome-keyring on a private session bus
// (run_with_keyring.sh), or no bus at all (the NoSecretService cases).
#include "platform/linux/libsecret_store.h"

#include <gtest/gtest.h>

#include "auth/auth.h"

namespace {

// Needs a keyring without a stored token at the start. Each value_or fallback differs from the
// expected value, so a failed call cannot pass as success: get_token failing at the first check
// gives "error", not nullopt.
TEST(Keyring, TokensAreStoredReplacedReadAndCleared) {
    platform::linux_desktop::LibsecretStore keyring;
    EXPECT_EQ(auth::get_token(keyring).value_or("error"), std::nullopt);
    EXPECT_EQ(auth::is_authenticated(keyring).value_or(true), false);
    // Clearing with nothing stored counts as success.
    EXPECT_TRUE(auth::clear_token(keyring));

    ASSERT_TRUE(auth::store_token(keyring, "qvx_first"));
    // The second store must replace the first token, and the non-ASCII bytes must come back
    // unchanged.
    ASSERT_TRUE(auth::store_token(keyring, "qvx_second \xE2\x9C\x93"));
    EXPECT_EQ(auth::get_token(keyring).value_or(std::nullopt), "qvx_second \xE2\x9C\x93");
    EXPECT_EQ(auth::is_authenticated(keyring).value_or(false), true);

    // An empty token is a token.
    ASSERT_TRUE(auth::store_token(keyring, ""));
    EXPECT_EQ(auth::get_token(keyring).value_or(std::nullopt), "");
    EXPECT_EQ(auth::is_authenticated(keyring).value_or(false), true);

    ASSERT_TRUE(auth::clear_token(keyring));
    EXPECT_EQ(auth::get_token(keyring).value_or("error"), std::nullopt);
    EXPECT_EQ(auth::is_authenticated(keyring).value_or(true), false);
}

// Storing and clearing the token must leave an item under another key alone. The last remove takes
// that item out again, so the keyring is left without it for other tests.
TEST(Keyring, OtherItemsOfTheKeyringAreNotTouched) {
    platform::linux_desktop::LibsecretStore keyring;
    const platform::SecretKey other{"quorvix-desktop", "someone-else"};
    ASSERT_TRUE(keyring.store(other, "kept"));
    ASSERT_TRUE(auth::store_token(keyring, "qvx_mine"));
    ASSERT_TRUE(auth::clear_token(keyring));
    EXPECT_EQ(keyring.lookup(other).value_or(std::nullopt), "kept");
    ASSERT_TRUE(keyring.remove(other));
}

// The marker for success starts with none of the expected prefixes, so an operation that wrongly
// succeeds fails the test.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
    return result ? std::string("<succeeded>") : result.error();
}

TEST(NoSecretService, EveryOperationFailsWithItsPrefixAndTheServicesDescription) {
    platform::linux_desktop::LibsecretStore keyring;
    const std::string token = "qvx_never_shown";
    struct Case {
        std::string error;
        std::string prefix;
    };
    // is_authenticated is expected to report the same prefix as get_token.
    const std::vector<Case> cases{
        {error_of(auth::store_token(keyring, token)), "Failed to store token: "},
        {error_of(auth::get_token(keyring)), "Failed to get token: "},
        {error_of(auth::clear_token(keyring)), "Failed to clear token: "},
        {error_of(auth::is_authenticated(keyring)), "Failed to get token: "},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(c.error.starts_with(c.prefix)) << c.error;
        EXPECT_GT(c.error.size(), c.prefix.size()) << "the service's description is missing";
        // The token must not leak into an error message.
        EXPECT_EQ(c.error.find(token), std::string::npos);
    }
}

}  // namespace
