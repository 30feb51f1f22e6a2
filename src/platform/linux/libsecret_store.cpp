/*
 * Stores, reads and deletes secrets through libsecret's blocking calls, returning each failure as
 * text. Every operation builds an Attributes table from the key and passes it with the one schema,
 * so all three address the same item. A lookup that finds nothing makes a second search to tell a
 * missing item from a locked one.
 */
#include "platform/linux/libsecret_store.h"

#include <libsecret/secret.h>

#include <string>

namespace platform::linux_desktop {

namespace {

const SecretSchema* token_schema() {
    // Static, because the returned pointer is used after this function ends. The entry with a null
    // name ends the attribute list.
    static const SecretSchema schema = {
        "com.quorvix.vidirir.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// The attributes as a table libsecret reads; the strings must outlive the call.
class Attributes {
public:
    // The key's strings are copied first, which gives the table null-terminated text. The table
    // has no free functions and only points into the members, so they must not change while it is
    // in use; a copied object would point into the other's strings.
    explicit Attributes(const platform::SecretKey& key) : m_service(key.service), m_account(key.account) {
        m_table = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(m_table, const_cast<char*>("service"), m_service.data());
        g_hash_table_insert(m_table, const_cast<char*>("account"), m_account.data());
    }
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;
    ~Attributes() { g_hash_table_unref(m_table); }

    [[nodiscard]] GHashTable* table() const { return m_table; }

private:
    std::string m_service;
    std::string m_account;
    GHashTable* m_table = nullptr;
};

// Takes ownership: the error is freed here, and the caller must not touch it again. The message is
// copied out first.
std::string take_message(GError* error) {
    std::string message = error->message ? error->message : "unknown Secret Service error";
    g_error_free(error);
    return message;
}

// Whether an item with these attributes exists but stays locked. The Secret Service answers a lookup
// with no item, and no error, when the user dismissed the prompt to unlock its keyring: only this
// second look, which asks for no unlocking, tells that apart from a keyring without the item.
std::expected<bool, std::string> locked_item_exists(const Attributes& attributes) {
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) return std::unexpected(error ? take_message(error) : std::string("no Secret Service"));
    // SECRET_SEARCH_ALL asks for every match; without it a single match comes back and a locked
    // one could be missed.
    GList* items =
        secret_service_search_sync(service, token_schema(), attributes.table(), SECRET_SEARCH_ALL, nullptr, &error);
    g_object_unref(service);
    if (error) return std::unexpected(take_message(error));
    bool locked = false;
    for (GList* item = items; item != nullptr; item = item->next)
        locked = locked || secret_item_get_locked(SECRET_ITEM(item->data));
    // The list owns a reference to each item, so both are released.
    g_list_free_full(items, g_object_unref);
    return locked;
}

}  // namespace

std::expected<void, std::string> LibsecretStore::store(const platform::SecretKey& key, std::string_view secret) {
    const Attributes attributes(key);
    const std::string label = "Quorvix Vidirir (" + std::string(key.account) + ")";
    // The explicit length keeps null bytes and allows an empty secret, and the view needs no
    // terminator.
    SecretValue* value = secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain");
    GError* error = nullptr;
    const bool stored = secret_password_storev_binary_sync(
        token_schema(), attributes.table(), SECRET_COLLECTION_DEFAULT, label.c_str(), value, nullptr, &error);
    secret_value_unref(value);
    if (!stored)
        return std::unexpected(error ? take_message(error) : std::string("the Secret Service did not store the item"));
    return {};
}

std::expected<std::optional<std::string>, std::string> LibsecretStore::lookup(const platform::SecretKey& key) {
    const Attributes attributes(key);
    GError* error = nullptr;
    SecretValue* value = secret_password_lookupv_binary_sync(token_schema(), attributes.table(), nullptr, &error);
    // A null value alone is ambiguous, so the error is checked first.
    if (error) return std::unexpected(take_message(error));
    if (!value) {
        auto locked = locked_item_exists(attributes);
        if (!locked) return std::unexpected(locked.error());
        if (*locked) return std::unexpected(std::string(keyring_stayed_locked));
        // An empty optional means no item; an item with an empty secret returns an empty string
        // instead.
        return std::optional<std::string>{};
    }
    gsize size = 0;
    const gchar* bytes = secret_value_get(value, &size);
    std::string secret(bytes, size);
    secret_value_unref(value);
    return std::optional<std::string>(std::move(secret));
}

std::expected<void, std::string> LibsecretStore::remove(const platform::SecretKey& key) {
    const Attributes attributes(key);
    GError* error = nullptr;
    // FALSE with no error means nothing matched: the item is already gone.
    secret_password_clearv_sync(token_schema(), attributes.table(), nullptr, &error);
    if (error) return std::unexpected(take_message(error));
    return {};
}

}  // namespace platform::linux_desktop
