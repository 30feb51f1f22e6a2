/*
 * Turns the desktop portal's two-step answers into one blocking call. A portal method returns only
 * the path of a request object, and the real result follows as a Response signal on that path.
 * call_and_wait therefore works out the path from the caller's token, subscribes, sends the call
 * and runs a private main context until the signal or a timer fires. The token must be the one
 * placed in the call's options as handle_token, or the computed path will not match.
 */
#include "portal_request.h"

#include <unistd.h>

#include <atomic>
#include <optional>

namespace platform::linux_desktop::portal {

// Releases the dictionary held so far and takes over the other's, leaving it null so that its
// destructor does not release the same reference again.
Response& Response::operator=(Response&& other) noexcept {
    if (this != &other) {
        if (results != nullptr) g_variant_unref(results);
        code = other.code;
        results = other.results;
        other.results = nullptr;
    }
    return *this;
}

Response::~Response() {
    if (results != nullptr) g_variant_unref(results);
}

// The portal derives the same path from the sender's unique name: ":1.42" with token "quorvix_7_1"
// ends in "/request/1_42/quorvix_7_1".
std::string request_path(GDBusConnection* connection, const std::string& token) {
    std::string sender = g_dbus_connection_get_unique_name(connection);
    if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
    for (char& c : sender)
        if (c == '.') c = '_';
    return std::string(object_path) + "/request/" + sender + "/" + token;
}

// The atomic counter keeps tokens distinct between threads; process 7 gets "quorvix_7_1", then
// "quorvix_7_2".
std::string new_handle_token() {
    static std::atomic<unsigned> counter{0};
    return "quorvix_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

namespace {

struct Waiting {
    std::optional<Response> response;
    bool timed_out = false;
};

void on_response(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GVariant* parameters,
                 gpointer data) {
    auto* waiting = static_cast<Waiting*>(data);
    // Two subscriptions may feed the same Waiting; the first answer stands.
    if (waiting->response || !g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})"))) return;
    guint32 code = 2;
    GVariant* results = nullptr;
    // The @ format gives a new reference, which the Response then owns.
    g_variant_get(parameters, "(u@a{sv})", &code, &results);
    waiting->response.emplace(code, results);
}

}  // namespace

std::expected<Response, std::string> call_and_wait(GDBusConnection* connection, const char* interface,
                                                   const char* method, GVariant* parameters, const std::string& token,
                                                   std::chrono::milliseconds limit) {
    // Sinking the floating reference keeps the parameters ours on both outcomes, with one unref at
    // the end.
    GVariant* owned_parameters = g_variant_ref_sink(parameters);
    const std::string path = request_path(connection, token);
    // The signal is handed to the context that is the thread's default when subscribing: ours, which only
    // this call iterates.
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    Waiting waiting;
    // Subscribed before the call, because the signal may come before the method's reply is
    // handled.
    const guint subscription = g_dbus_connection_signal_subscribe(
        connection, bus_name, "org.freedesktop.portal.Request", "Response", path.c_str(), nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_response, &waiting, nullptr);

    std::expected<Response, std::string> outcome = std::unexpected(std::string("no answer"));
    GError* error = nullptr;
    GVariant* reply =
        g_dbus_connection_call_sync(connection, bus_name, object_path, interface, method, owned_parameters,
                                    G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &error);
    if (reply == nullptr) {
        outcome = std::unexpected(std::string(error->message));
        g_error_free(error);
    } else {
        // An older portal may answer another path than the one made of the token: follow its answer.
        const gchar* handle = nullptr;
        g_variant_get(reply, "(&o)", &handle);
        guint answered = 0;
        if (path != handle) {
            answered = g_dbus_connection_signal_subscribe(connection, bus_name, "org.freedesktop.portal.Request",
                                                          "Response", handle, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                          on_response, &waiting, nullptr);
        }
        g_variant_unref(reply);
        // The limit starts only now, after the call has returned; the call has its own timeout of
        // ten seconds.
        GSource* timer = g_timeout_source_new(static_cast<guint>(limit.count()));
        g_source_set_callback(
            timer,
            [](gpointer data) -> gboolean {
                static_cast<Waiting*>(data)->timed_out = true;
                return G_SOURCE_REMOVE;
            },
            &waiting, nullptr);
        g_source_attach(timer, context);
        while (!waiting.response && !waiting.timed_out) g_main_context_iteration(context, TRUE);
        // The timer points at `waiting` on this stack, so it must go before the function returns,
        // fired or not.
        g_source_destroy(timer);
        g_source_unref(timer);
        if (answered != 0) g_dbus_connection_signal_unsubscribe(connection, answered);
        if (waiting.response) outcome = std::move(*waiting.response);
    }
    g_dbus_connection_signal_unsubscribe(connection, subscription);
    g_main_context_pop_thread_default(context);
    // Callbacks already queued for the context are dropped with it.
    while (g_main_context_iteration(context, FALSE)) {
    }
    g_main_context_unref(context);
    g_variant_unref(owned_parameters);
    return outcome;
}

// Asks for the interface's version property; a failed query, a timeout after five seconds
// included, counts as not offered.
bool offers(GDBusConnection* connection, const char* interface) {
    GVariant* reply =
        g_dbus_connection_call_sync(connection, bus_name, object_path, "org.freedesktop.DBus.Properties", "Get",
                                    g_variant_new("(ss)", interface, "version"), G_VARIANT_TYPE("(v)"),
                                    G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
    if (reply == nullptr) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace platform::linux_desktop::portal
