// Global shortcuts through the GlobalShortcuts portal, against a fake portal on a private bus (no
// portal back-end that runs without a desktop implements it).
#include "portal_global_shortcuts.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "testing/fake_portal.h"

namespace platform::linux_desktop {
namespace {

// The interface the fake portal presents. The version property belongs here because portal::offers
// reads it to decide whether the interface exists.
const char* const kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.portal.GlobalShortcuts">
    <method name="CreateSession">
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{sv})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

const std::string kSession = "/org/freedesktop/portal/desktop/session/1_1/quorvix";

// Remembers the shortcuts it was asked to bind: (id, preferred trigger) pairs.
struct Bound {
    guint32 answer = 0;  // the Response the user's choice gives BindShortcuts
    // register_shortcuts blocks the test's thread while it waits for CreateSession, so the fake
    // answers from another thread; the recorded shortcuts and session are read and written under
    // this lock.
    std::mutex lock;
    std::vector<std::pair<std::string, std::string>> shortcuts;
    std::string session;
};

// Plays the portal's side of both methods. CreateSession gets success with the fixed session path;
// whatever else is called is read as BindShortcuts, recorded in `bound`, and answered with the
// code the test chose.
void answer_call(Bound& bound, GDBusConnection* connection, const gchar* sender, const gchar* method,
                 GVariant* parameters, GDBusMethodInvocation* invocation) {
    if (std::string_view(method) == "CreateSession") {
        GVariant* options = g_variant_get_child_value(parameters, 0);
        const std::string path = testing::request_path_for(sender, options);
        g_variant_unref(options);
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        g_variant_builder_add(&results, "{sv}", "session_handle", g_variant_new_string(kSession.c_str()));
        testing::respond_to_request(connection, sender, path, invocation, 0, g_variant_builder_end(&results));
        return;
    }
    const gchar* session = nullptr;
    GVariantIter* list = nullptr;
    // The session string is borrowed from the parameters, while the iterator is newly allocated
    // and has to be freed below. The null pointers skip the parent window and the options.
    g_variant_get(parameters, "(&oa(sa{sv})&sa{sv})", &session, &list, nullptr, nullptr);
    {
        std::lock_guard hold(bound.lock);
        bound.session = session;
        const gchar* id = nullptr;
        GVariant* properties = nullptr;
        // Each step yields a new reference to the properties, released at the end of the round;
        // the id is only borrowed, and emplace_back copies it.
        while (g_variant_iter_next(list, "(&s@a{sv})", &id, &properties)) {
            const gchar* trigger = "";
            g_variant_lookup(properties, "preferred_trigger", "&s", &trigger);
            bound.shortcuts.emplace_back(id, trigger);
            g_variant_unref(properties);
        }
    }
    g_variant_iter_free(list);
    GVariant* options = g_variant_get_child_value(parameters, 3);
    const std::string path = testing::request_path_for(sender, options);
    g_variant_unref(options);
    // `answer` is read without the lock because a test that changes it does so before creating the
    // fake portal.
    testing::respond_to_request(connection, sender, path, invocation, bound.answer);
}

// Sends one signal in the shape on_signal checks for: session, shortcut id, timestamp and empty
// options, with no particular destination.
void emit(GDBusConnection* connection, const char* signal, const std::string& session, const char* id) {
    GVariantBuilder options;
    g_variant_builder_init(&options, G_VARIANT_TYPE_VARDICT);
    g_dbus_connection_emit_signal(connection, nullptr, portal::object_path, "org.freedesktop.portal.GlobalShortcuts",
                                  signal, g_variant_new("(osta{sv})", session.c_str(), id, guint64{1}, &options),
                                  nullptr);
}

// Runs the test's main context until `done` or two seconds have passed.
template <typename Done>
bool spin_until(Done done) {
    // Iterations do not block, so the deadline is checked even when no event comes. The condition
    // is tested once more at the end, and a timeout shows up as false.
    const gint64 deadline = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, FALSE);
    return done();
}

// Goes through the whole path: bind two shortcuts, check what the portal was told, then emit five
// signals of which three should reach the handler.
TEST(PortalGlobalShortcuts, BindsTheShortcutsAndPassesOnPressesOfOurSessionOnly) {
    testing::PrivateBus bus;
    Bound bound;
    testing::FakePortal portal(bus.address, kIntrospection,
                               [&bound](GDBusConnection* connection, const gchar* sender, const gchar* method,
                                        GVariant* parameters, GDBusMethodInvocation* invocation) {
                                   answer_call(bound, connection, sender, method, parameters, invocation);
                               });
    PortalGlobalShortcuts shortcuts(bus.client);
    std::vector<std::pair<std::string, KeyState>> heard;
    // Together the two shortcuts cover all four modifiers, a one-letter key that is lowered in the
    // trigger and a longer key name that is not.
    const Shortcut region{.modifiers = Shortcut::Control | Shortcut::Shift, .key = "S"};
    const Shortcut window{.modifiers = Shortcut::Control | Shortcut::Alt | Shortcut::Super, .key = "F4"};
    auto registered = shortcuts.register_shortcuts(
        {region, window}, [&heard](const Shortcut& s, KeyState state) { heard.emplace_back(shortcut_text(s), state); });
    ASSERT_TRUE(registered.has_value()) << registered.error();

    // register_shortcuts may return before BindShortcuts has been handled, so the record has to be
    // waited for.
    ASSERT_TRUE(spin_until([&] {
        std::lock_guard hold(bound.lock);
        return bound.shortcuts.size() == 2;
    }));
    {
        std::lock_guard hold(bound.lock);
        EXPECT_EQ(bound.session, kSession);
        const std::vector<std::pair<std::string, std::string>> expected{{"Ctrl+Shift+S", "CTRL+SHIFT+s"},
                                                                        {"Ctrl+Alt+Super+F4", "CTRL+ALT+LOGO+F4"}};
        EXPECT_EQ(bound.shortcuts, expected);
    }

    portal.run_on_portal([](GDBusConnection* connection) {
        // A known id under a foreign session, then our session with an unknown id: each fails a
        // different check in on_signal. Both go first, so they would be heard ahead of the three
        // expected events if they slipped through.
        emit(connection, "Activated", "/org/freedesktop/portal/desktop/session/1_1/someone_else", "Ctrl+Shift+S");
        emit(connection, "Activated", kSession, "an id we never bound");
        emit(connection, "Activated", kSession, "Ctrl+Shift+S");
        emit(connection, "Deactivated", kSession, "Ctrl+Shift+S");
        emit(connection, "Activated", kSession, "Ctrl+Alt+Super+F4");
    });
    ASSERT_TRUE(spin_until([&] { return heard.size() >= 3; }));
    const std::vector<std::pair<std::string, KeyState>> expected{{"Ctrl+Shift+S", KeyState::Pressed},
                                                                 {"Ctrl+Shift+S", KeyState::Released},
                                                                 {"Ctrl+Alt+Super+F4", KeyState::Pressed}};
    EXPECT_EQ(heard, expected);
}

// The refusal comes after register_shortcuts has returned success, so the test looks for it on
// standard error.
TEST(PortalGlobalShortcuts, ABindingTheUserRefusesIsNotPassedOverInSilence) {
    // Zero is the success case and must leave standard error empty; one stands for a user who
    // cancelled and must produce the message with the advice.
    for (const guint32 answer : {0u, 1u}) {
        SCOPED_TRACE(answer);
        testing::PrivateBus bus;
        Bound bound;
        bound.answer = answer;
        testing::FakePortal portal(bus.address, kIntrospection,
                                   [&bound](GDBusConnection* connection, const gchar* sender, const gchar* method,
                                            GVariant* parameters, GDBusMethodInvocation* invocation) {
                                       answer_call(bound, connection, sender, method, parameters, invocation);
                                   });
        PortalGlobalShortcuts shortcuts(bus.client);
        ::testing::internal::CaptureStderr();
        // Success is expected for both answers, since the return value covers the session and not
        // the binding.
        ASSERT_TRUE(
            shortcuts
                .register_shortcuts({{.modifiers = Shortcut::Control, .key = "S"}}, [](const Shortcut&, KeyState) {})
                .has_value());
        spin_until([&] {
            std::lock_guard hold(bound.lock);
            return !bound.shortcuts.empty();
        });
        // The Response follows the bind at once; a little longer lets it arrive.
        const gint64 settle = g_get_monotonic_time() + G_USEC_PER_SEC / 2;
        while (g_get_monotonic_time() < settle) g_main_context_iteration(nullptr, FALSE);
        const std::string said = ::testing::internal::GetCapturedStderr();
        if (answer == 0) {
            EXPECT_EQ(said, "");
        } else {
            EXPECT_NE(said.find("the desktop did not bind them"), std::string::npos) << said;
            EXPECT_NE(said.find("quorvix-vidirir capture region"), std::string::npos) << said;
        }
    }
}

// No fake portal is put on the private bus here, so the version query in portal::offers fails and
// registration stops before a session is asked for.
TEST(PortalGlobalShortcuts, WithoutThePortalPointsToTheDesktopsKeyboardSettings) {
    testing::PrivateBus bus;
    PortalGlobalShortcuts shortcuts(bus.client);
    auto registered =
        shortcuts.register_shortcuts({{.modifiers = Shortcut::Control, .key = "S"}}, [](const Shortcut&, KeyState) {});
    ASSERT_FALSE(registered.has_value());
    EXPECT_EQ(registered.error(), no_global_shortcuts_advice);
    EXPECT_NE(registered.error().find("quorvix-vidirir capture region"), std::string::npos);
}

}  // namespace
}  // namespace platform::linux_desktop
