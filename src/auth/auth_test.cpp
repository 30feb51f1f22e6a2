/*
 * Tests the token functions, and then the bridge commands built on them, against a keyring held in
 * a map. Setting the fake's failure text makes its operations fail from then on, which lets a test
 * store a token first and break the keyring afterwards. The command test goes through
 * CommandTable::dispatch(), so it also covers reading the arguments and writing the JSON reply.
 */
#include "auth/auth.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// An in-memory keyring that can be told to fail, and records which items were touched.
class FakeSecretStore final : public platform::SecretStore {
public:
    // Secrets by service and account, in that order; tests also write here directly to plant a
    // secret.
    std::map<std::pair<std::string, std::string>, std::string> items;
    // While set, each operation returns this text and leaves items untouched.
    std::optional<std::string> failure;

    std::expected<void, std::string> store(const platform::SecretKey& key, std::string_view secret) override {
        if (failure) return std::unexpected(*failure);
        items[{std::string(key.service), std::string(key.account)}] = secret;
        return {};
    }
    // A missing item is a success holding an empty optional; only the failure text makes this an
    // error.
    std::expected<std::optional<std::string>, std::string> lookup(const platform::SecretKey& key) override {
        if (failure) return std::unexpected(*failure);
        auto found = items.find({std::string(key.service), std::string(key.account)});
        if (found == items.end()) return std::optional<std::string>{};
        return std::optional<std::string>(found->second);
    }
    // Erasing an absent item succeeds, which is why clearing before any sign-in is no error.
    std::expected<void, std::string> remove(const platform::SecretKey& key) override {
        if (failure) return std::unexpected(*failure);
        items.erase({std::string(key.service), std::string(key.account)});
        return {};
    }
};

// Gives the error text, or a marker that matches no expected message, so an operation that wrongly
// succeeds fails the comparison instead of reading an error that is not there.
template <typename T>
std::string error_of(const std::expected<T, std::string>& result) {
    return result ? std::string("<succeeded>") : result.error();
}

TEST(Auth, BeforeAnySignInThereIsNoTokenAndThatIsNoError) {
    FakeSecretStore store;
    // The fallback given to value_or() differs from the expected value here and below, so a failed
    // call cannot pass for the right answer.
    EXPECT_EQ(auth::get_token(store).value_or("error"), std::nullopt);
    EXPECT_EQ(auth::is_authenticated(store).value_or(true), false);
    EXPECT_TRUE(auth::clear_token(store));
}

TEST(Auth, TheTokenLivesUnderTheServiceAndAccountOfTheProgram) {
    FakeSecretStore store;
    ASSERT_TRUE(auth::store_token(store, "qvx_first"));
    ASSERT_TRUE(auth::store_token(store, "qvx_second"));
    // The second store replaced the first under the same key, so one item remains and it holds
    // "qvx_second".
    EXPECT_EQ(store.items.size(), 1u);
    EXPECT_EQ(store.items.begin()->first, (std::pair<std::string, std::string>{"quorvix-desktop", "api-token"}));
    EXPECT_EQ(auth::get_token(store).value_or(std::nullopt), "qvx_second");
    EXPECT_EQ(auth::is_authenticated(store).value_or(false), true);

    ASSERT_TRUE(auth::clear_token(store));
    EXPECT_EQ(auth::is_authenticated(store).value_or(true), false);
}

// Being signed in depends on whether a token is present, not on its form: spaces are kept, no
// prefix is required, and text beyond ASCII comes back byte for byte.
TEST(Auth, AnyTextCountsAsAToken) {
    for (const std::string token : {"", " spaced ", "no-prefix", "\xC3\xA9t\xC3\xA9"}) {
        FakeSecretStore store;
        ASSERT_TRUE(auth::store_token(store, token));
        EXPECT_EQ(auth::get_token(store).value_or(std::nullopt), token);
        EXPECT_EQ(auth::is_authenticated(store).value_or(false), true);
    }
}

TEST(Auth, KeyringFailuresCarryTheirPrefixAndNeverTheToken) {
    const std::string token = "qvx_secret_value";
    FakeSecretStore store;
    // Stored while the keyring still works, so the later failures happen with a real token in
    // place that a message could show.
    ASSERT_TRUE(auth::store_token(store, token));
    store.failure = "Cannot autolaunch D-Bus without X11 $DISPLAY";

    const std::string cause = "Cannot autolaunch D-Bus without X11 $DISPLAY";
    // A failing keyring is not "signed out": is_authenticated fails like get_token.
    const std::vector<std::pair<std::string, std::string>> cases{
        {error_of(auth::store_token(store, token)), "Failed to store token: " + cause},
        {error_of(auth::get_token(store)), "Failed to get token: " + cause},
        {error_of(auth::clear_token(store)), "Failed to clear token: " + cause},
        {error_of(auth::is_authenticated(store)), "Failed to get token: " + cause},
    };
    for (const auto& [error, expected] : cases) {
        EXPECT_EQ(error, expected);
        // The token must not occur anywhere in the message, including the failed store that was
        // handed it.
        EXPECT_EQ(error.find(token), std::string::npos);
    }
}

TEST(Auth, ASecretThatIsNotUtf8TextIsAnErrorThatDoesNotShowIt) {
    FakeSecretStore store;
    // Planted directly in the map, past store_token(). The bytes FF and FE occur in no valid UTF-8
    // text.
    store.items[{"quorvix-desktop", "api-token"}] = "qvx_\xFF\xFE";
    EXPECT_EQ(auth::get_token(store).error(), "Failed to get token: the stored secret is not valid UTF-8 text");
    EXPECT_FALSE(auth::is_authenticated(store));
}

}  // namespace

#include "auth/auth_commands.h"

namespace {

TEST(AuthCommands, AnswerTheTokenAsJsonAndFailuresAsTheirText) {
    FakeSecretStore store;
    bridge::CommandTable table;
    bridge::register_auth_commands(table, store);
    // Puts "ok " or "error " before the reply's JSON, so one string comparison checks both the
    // outcome and the body.
    auto call = [&](std::string_view name, std::string_view body = "{}") {
        const bridge::Reply reply = table.dispatch(name, body, bridge::BodyKind::Json);
        return (reply.ok ? "ok " : "error ") + reply.json;
    };

    EXPECT_EQ(call("get_token"), "ok null");
    EXPECT_EQ(call("is_authenticated"), "ok false");
    // The escaped quotes are decoded on the way in and escaped again by the get_token command, so
    // the same JSON string returns.
    EXPECT_EQ(call("store_token", R"({"token":"qvx_\"quoted\""})"), "ok null");
    EXPECT_EQ(call("get_token"), R"(ok "qvx_\"quoted\"")");
    EXPECT_EQ(call("is_authenticated"), "ok true");
    EXPECT_EQ(call("clear_token"), "ok null");
    EXPECT_EQ(call("is_authenticated"), "ok false");
    // The body defaults to {}, so reading the argument fails and the command returns before it
    // reaches the keyring.
    EXPECT_EQ(
        call("store_token"),
        "error \"invalid args `token` for command `store_token`: command store_token missing required key token\"");

    // Set after the sign-out above: a broken keyring must answer with an error, not with the "ok
    // false" seen just before.
    store.failure = "The name org.freedesktop.secrets was not provided by any .service files";
    EXPECT_EQ(call("is_authenticated"),
              "error \"Failed to get token: The name org.freedesktop.secrets was not provided by any .service files\"");
}

}  // namespace
