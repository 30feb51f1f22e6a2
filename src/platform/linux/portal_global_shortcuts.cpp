/*
 * Brings key presses from the desktop portal to a HotkeyHandler. Registration opens a portal
 * session and waits for it, then subscribes to the press and release signals, and last sends the
 * shortcuts without waiting for the answer. After that, control comes in through static callbacks:
 * one hears the outcome of the binding, the other matches a signal to a stored shortcut by session
 * and id. These callbacks hold a raw pointer to the object, so the subscription ids are kept for
 * the destructor to end them.
 */
#include "portal_global_shortcuts.h"

#include <cctype>
#include <chrono>
#include <iostream>
#include <utility>

#include "portal_request.h"

namespace platform::linux_desktop {
namespace {

constexpr const char* kInterface = "org.freedesktop.portal.GlobalShortcuts";
// Creating a session asks nothing of the user.
constexpr std::chrono::seconds kSessionLimit{10};

// The shortcut's id in the session: its text, which is unique among ours.
std::string id_of(const Shortcut& shortcut) {
    // Binding and on_signal both go through here, so the id sent to the portal is the one later
    // compared with a signal's.
    return shortcut_text(shortcut);
}

}  // namespace

// Ends the subscriptions first, because their callbacks carry this object's address. A zero id
// means not subscribed, and a null bus means that nothing was ever set up.
PortalGlobalShortcuts::~PortalGlobalShortcuts() {
    if (m_bus == nullptr) return;
    if (m_activated != 0) g_dbus_connection_signal_unsubscribe(m_bus, m_activated);
    if (m_deactivated != 0) g_dbus_connection_signal_unsubscribe(m_bus, m_deactivated);
    if (m_bound != 0) g_dbus_connection_signal_unsubscribe(m_bus, m_bound);
    if (!m_session.empty()) {
        g_dbus_connection_call(m_bus, portal::bus_name, m_session.c_str(), "org.freedesktop.portal.Session", "Close",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
        // Close is sent without a callback, so the queued message is flushed here before the
        // reference to the connection is given up.
        g_dbus_connection_flush_sync(m_bus, nullptr, nullptr);
    }
    g_object_unref(m_bus);
}

// Modifiers are written in a fixed order whatever the bits: Super and Shift with key "S" give
// "LOGO+SHIFT+s".
std::string PortalGlobalShortcuts::preferred_trigger(const Shortcut& shortcut) {
    std::string text;
    if (shortcut.modifiers & Shortcut::Control) text += "CTRL+";
    if (shortcut.modifiers & Shortcut::Alt) text += "ALT+";
    if (shortcut.modifiers & Shortcut::Super) text += "LOGO+";
    if (shortcut.modifiers & Shortcut::Shift) text += "SHIFT+";
    std::string key = shortcut.key;
    // Only one-character keys are lowered; a name such as "F4" keeps its case. The cast matters
    // because tolower is undefined for negative char values.
    if (key.size() == 1) key[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return text + key;
}

std::expected<void, std::string> PortalGlobalShortcuts::register_shortcuts(std::vector<Shortcut> shortcuts,
                                                                           HotkeyHandler handler) {
    // A failed connection leaves m_bus null and ends in the same advice as a portal that lacks the
    // interface.
    if (m_bus == nullptr) m_bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (m_bus == nullptr || !portal::offers(m_bus, kInterface))
        return std::unexpected(std::string(no_global_shortcuts_advice));

    // One token names both the request and the session; call_and_wait needs it too, to work out
    // the path on which the Response will come.
    const std::string token = portal::new_handle_token();
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&options, "{sv}", "handle_token", g_variant_new_string(token.c_str()));
    g_variant_builder_add(&options, "{sv}", "session_handle_token", g_variant_new_string(token.c_str()));
    auto created = portal::call_and_wait(m_bus, kInterface, "CreateSession", g_variant_new("(a{sv})", &options), token,
                                         kSessionLimit);
    if (!created) return std::unexpected("the GlobalShortcuts portal gave no session: " + created.error());
    const gchar* session = nullptr;
    if (created->code != 0 || !g_variant_lookup(created->results, "session_handle", "&s", &session))
        return std::unexpected(std::string("the GlobalShortcuts portal refused a session"));
    // The session string is borrowed from created->results, so it is copied before `created` goes
    // away.
    m_session = session;
    m_shortcuts = std::move(shortcuts);
    m_handler = std::move(handler);

    // Presses come as signals of the portal naming our session; they are delivered on the main loop.
    for (auto [name, id] : {std::pair{"Activated", &m_activated}, std::pair{"Deactivated", &m_deactivated}}) {
        // The session is an object path, which a bus match on the first argument does not compare:
        // the handler does.
        *id = g_dbus_connection_signal_subscribe(m_bus, portal::bus_name, kInterface, name, portal::object_path,
                                                 nullptr, G_DBUS_SIGNAL_FLAGS_NONE, &on_signal, this, nullptr);
    }

    GVariantBuilder list;
    g_variant_builder_init(&list, G_VARIANT_TYPE("a(sa{sv})"));
    for (const Shortcut& shortcut : m_shortcuts) {
        GVariantBuilder properties;
        g_variant_builder_init(&properties, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&properties, "{sv}", "description",
                              g_variant_new_string(("Quorvix capture " + shortcut_text(shortcut)).c_str()));
        g_variant_builder_add(&properties, "{sv}", "preferred_trigger",
                              g_variant_new_string(preferred_trigger(shortcut).c_str()));
        g_variant_builder_add(&list, "(s@a{sv})", id_of(shortcut).c_str(), g_variant_builder_end(&properties));
    }
    const std::string bind_token = portal::new_handle_token();
    GVariantBuilder bind_options;
    g_variant_builder_init(&bind_options, G_VARIANT_TYPE_VARDICT);
    g_variant_builder_add(&bind_options, "{sv}", "handle_token", g_variant_new_string(bind_token.c_str()));
    // The user's answer comes as the request's Response, subscribed before the call.
    m_bound = g_dbus_connection_signal_subscribe(m_bus, portal::bus_name, "org.freedesktop.portal.Request", "Response",
                                                 portal::request_path(m_bus, bind_token).c_str(), nullptr,
                                                 G_DBUS_SIGNAL_FLAGS_NONE, &on_bound, this, nullptr);
    // The desktop may ask the user to confirm the keys: the answer is not waited for, and keys simply
    // start to arrive once they are bound.
    g_dbus_connection_call(
        m_bus, portal::bus_name, portal::object_path, kInterface, "BindShortcuts",
        g_variant_new("(oa(sa{sv})sa{sv})", m_session.c_str(), &list, "", &bind_options), G_VARIANT_TYPE("(o)"),
        G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer) {
            // This sees only whether the call itself went through; the user's choice reaches
            // on_bound. It uses no object pointer, so it may run after the object is gone.
            GError* error = nullptr;
            GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
            if (reply != nullptr) {
                g_variant_unref(reply);
                return;
            }
            std::cerr << "The desktop refused the global shortcuts: " << error->message << '\n';
            g_error_free(error);
        },
        nullptr);
    return {};
}

void PortalGlobalShortcuts::on_bound(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalGlobalShortcuts*>(data);
    // One Response is expected, so the subscription ends here; zeroing m_bound keeps the
    // destructor from ending it a second time.
    g_dbus_connection_signal_unsubscribe(self->m_bus, std::exchange(self->m_bound, 0));
    // Starts as a failure, so a Response of an unexpected shape is reported like a refusal. Zero
    // is the portal's code for success.
    guint32 code = 2;
    if (g_variant_is_of_type(parameters, G_VARIANT_TYPE("(ua{sv})")))
        g_variant_get(parameters, "(ua{sv})", &code, nullptr);
    if (code != 0)
        std::cerr << "Failed to register hotkeys: the desktop did not bind them; " << no_global_shortcuts_advice
                  << '\n';
}

void PortalGlobalShortcuts::on_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* signal,
                                      GVariant* parameters, gpointer data) {
    auto* self = static_cast<PortalGlobalShortcuts*>(data);
    if (!g_variant_is_of_type(parameters, G_VARIANT_TYPE("(osta{sv})"))) return;
    const gchar* session = nullptr;
    const gchar* id = nullptr;
    g_variant_get(parameters, "(&o&sta{sv})", &session, &id, nullptr, nullptr);
    if (self->m_session != session) return;
    for (const Shortcut& shortcut : self->m_shortcuts) {
        if (id_of(shortcut) != id) continue;
        // Only two signal names are subscribed, so whatever is not Activated is Deactivated. An id
        // that matches no stored shortcut falls out of the loop without a call.
        self->m_handler(shortcut, std::string_view(signal) == "Activated" ? KeyState::Pressed : KeyState::Released);
        return;
    }
}

}  // namespace platform::linux_desktop
