#pragma once

#include <gio/gio.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "../portal_request.h"

namespace platform::linux_desktop::testing {

// A private session bus for one test (GTestDBus) and a client connection to it.
class PrivateBus {
public:
    PrivateBus() {
        m_bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(m_bus);
        address = g_test_dbus_get_bus_address(m_bus);
        client = connect(address);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        g_dbus_connection_close_sync(client, nullptr, nullptr);
        g_object_unref(client);
        g_test_dbus_down(m_bus);
        g_object_unref(m_bus);
    }

    static GDBusConnection* connect(const std::string& address) {
        return g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
    }

    std::string address;
    GDBusConnection* client = nullptr;

private:
    GTestDBus* m_bus = nullptr;
};

// The request path the portal documents for a caller's token: the unique name without ':' and with '_'
// for '.'.
inline std::string request_path_of(const gchar* sender, const std::string& token) {
    std::string caller = sender + 1;
    for (char& c : caller)
        if (c == '.') c = '_';
    return std::string(portal::object_path) + "/request/" + caller + "/" + token;
}

// The path of the Request a method call opens, from the handle_token of its `options` (a{sv}).
inline std::string request_path_for(const gchar* sender, GVariant* options) {
    const gchar* token = "none";
    g_variant_lookup(options, "handle_token", "&s", &token);
    return request_path_of(sender, token);
}

// Answers a method that opened the Request at `path` in the quickest order a portal can choose: the
// Request's Response first (`code`, and `results`, an a{sv}, or nullptr for none), then the method's
// reply naming the Request.
inline void respond_to_request(GDBusConnection* connection, const gchar* sender, const std::string& path,
                               GDBusMethodInvocation* invocation, guint32 code, GVariant* results = nullptr) {
    if (results == nullptr) results = g_variant_new_array(G_VARIANT_TYPE("{sv}"), nullptr, 0);
    g_dbus_connection_emit_signal(connection, sender, path.c_str(), "org.freedesktop.portal.Request", "Response",
                                  g_variant_new("(u@a{sv})", code, results), nullptr);
    g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
}

// A desktop portal on a thread and main context of its own: it owns org.freedesktop.portal.Desktop and
// serves the first interface of `introspection` at the portal's path; `call` answers each method call
// on that thread (properties answer version 1).
class FakePortal {
public:
    using Call = std::function<void(GDBusConnection*, const gchar* sender, const gchar* method, GVariant* parameters,
                                    GDBusMethodInvocation*)>;

    FakePortal(const std::string& address, const char* introspection, Call call) : m_call(std::move(call)) {
        m_thread = std::thread([this, address, introspection] { run(address, introspection); });
        while (!m_ready.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    FakePortal(const FakePortal&) = delete;
    FakePortal& operator=(const FakePortal&) = delete;
    ~FakePortal() {
        g_main_context_invoke(
            m_context,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop);
        m_thread.join();
    }

    // Runs `task` on the portal's thread (to emit a signal, say) and waits for it.
    void run_on_portal(std::function<void(GDBusConnection*)> task) {
        std::atomic<bool> done{false};
        auto job = [&] {
            task(m_connection);
            g_dbus_connection_flush_sync(m_connection, nullptr, nullptr);
            done = true;
        };
        using Job = decltype(job);
        g_main_context_invoke(
            m_context,
            [](gpointer data) -> gboolean {
                (*static_cast<Job*>(data))();
                return G_SOURCE_REMOVE;
            },
            &job);
        while (!done.load()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

private:
    static void on_call(GDBusConnection* connection, const gchar* sender, const gchar*, const gchar*,
                        const gchar* method, GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        static_cast<FakePortal*>(data)->m_call(connection, sender, method, parameters, invocation);
    }

    static GVariant* on_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*, GError**,
                                 gpointer) {
        return g_variant_new_uint32(1);
    }

    void run(const std::string& address, const char* introspection) {
        m_context = g_main_context_new();
        g_main_context_push_thread_default(m_context);
        m_loop = g_main_loop_new(m_context, FALSE);
        m_connection = PrivateBus::connect(address);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        static const GDBusInterfaceVTable vtable{on_call, on_property, nullptr, {}};
        g_dbus_connection_register_object(m_connection, portal::object_path, node->interfaces[0], &vtable, this,
                                          nullptr, nullptr);
        GVariant* owned = g_dbus_connection_call_sync(
            m_connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
            g_variant_new("(su)", portal::bus_name, 0u), nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        if (owned != nullptr) g_variant_unref(owned);
        m_ready = true;
        g_main_loop_run(m_loop);
        g_dbus_connection_close_sync(m_connection, nullptr, nullptr);
        g_object_unref(m_connection);
        g_dbus_node_info_unref(node);
        g_main_loop_unref(m_loop);
        g_main_context_pop_thread_default(m_context);
        g_main_context_unref(m_context);
    }

    Call m_call;
    std::thread m_thread;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    GDBusConnection* m_connection = nullptr;
    std::atomic<bool> m_ready{false};
};

}  // namespace platform::linux_desktop::testing
