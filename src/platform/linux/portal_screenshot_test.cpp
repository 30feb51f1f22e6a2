// The program's side of the Screenshot portal against a fake portal on a private session bus: the
// Request/Response exchange and the checks on the file the portal names.
#include "portal_screenshot.h"

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

#include "portal_request.h"
#include "testing/fake_portal.h"

namespace platform::linux_desktop {
namespace {

namespace fs = std::filesystem;

// The argument types must match what portal_screenshot sends, (sa{sv}), and the object path it
// gets back. The version property is there for portal::offers, which asks for it.
const char* const kIntrospection = R"xml(
<node>
  <interface name="org.freedesktop.portal.Screenshot">
    <method name="Screenshot">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>)xml";

// How the fake portal answers the next Screenshot call.
struct Answer {
    guint32 code = 0;
    // Left empty, the results carry no "uri" at all.
    std::string uri;
    bool silent = false;  // no Response at all
};

// A Screenshot portal that sends its Response before the method's reply, the quickest a portal can be.
class FakeScreenshotPortal {
public:
    // The handler captures `this`, so the object must stay where it was built.
    explicit FakeScreenshotPortal(const std::string& address)
        : m_portal(
              address, kIntrospection,
              [this](GDBusConnection* connection, const gchar* sender, const gchar*, GVariant* parameters,
                     GDBusMethodInvocation* invocation) { answer_call(connection, sender, parameters, invocation); }) {}

    // Set by a test before it makes the call, since the handler reads it when the call arrives.
    Answer answer;
    // What the last call asked for, so a test can check that its PortalPick reached the portal.
    std::atomic<bool> interactive{false};

private:
    void answer_call(GDBusConnection* connection, const gchar* sender, GVariant* parameters,
                     GDBusMethodInvocation* invocation) {
        GVariant* options = nullptr;
        const gchar* parent = nullptr;
        // "&s" borrows the parent string, while "@a{sv}" gives a reference to the options that has
        // to be released below, once the token has been read from them.
        g_variant_get(parameters, "(&s@a{sv})", &parent, &options);
        gboolean asked_interactive = FALSE;
        g_variant_lookup(options, "interactive", "b", &asked_interactive);
        interactive = asked_interactive != FALSE;
        // The path has to be the one the caller subscribed to, which depends on its bus name and
        // its handle_token; a Response on another path would go unheard.
        const std::string path = testing::request_path_for(sender, options);
        g_variant_unref(options);
        if (answer.silent) {
            // The method still returns its handle, so the call itself succeeds and only the
            // Response is lacking. That makes the caller run into its time limit instead of a bus
            // error.
            g_dbus_method_invocation_return_value(invocation, g_variant_new("(o)", path.c_str()));
            return;
        }
        GVariantBuilder results;
        g_variant_builder_init(&results, G_VARIANT_TYPE_VARDICT);
        if (!answer.uri.empty())
            g_variant_builder_add(&results, "{sv}", "uri", g_variant_new_string(answer.uri.c_str()));
        testing::respond_to_request(connection, sender, path, invocation, answer.code, g_variant_builder_end(&results));
    }

    // Declared last, so it is destroyed first, while the members its handler uses still exist.
    testing::FakePortal m_portal;
};

// Gives each test a bus of its own and a folder for the files the portal names. No portal is on
// the bus until a test creates one.
class PortalScreenshot : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(m_bus.client, nullptr);
        m_client = m_bus.client;
        m_address = m_bus.address;
        // The process id keeps test programs running at the same time out of each other's folders.
        m_folder = fs::temp_directory_path() / ("portal-test-" + std::to_string(getpid()));
        fs::create_directories(m_folder);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path file(const std::string& name, const std::string& content) {
        const fs::path path = m_folder / name;
        // The stream is a temporary, closed at the end of this statement, so the content is on
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    testing::PrivateBus m_bus;
    std::string m_address;
    // Borrowed from m_bus, which is why it is not released here.
    GDBusConnection* m_client = nullptr;
    fs::path m_folder;
};

constexpr std::chrono::milliseconds kLimit{3000};

TEST_F(PortalScreenshot, ReadsTheFileOfAQuickAnswerAndRemovesIt) {
    FakeScreenshotPortal portal(m_address);
    const fs::path picture = file("shot.png", "picture bytes");
    portal.answer = {.code = 0, .uri = "file://" + picture.string()};
    for (auto pick : {PortalPick::Screen, PortalPick::User}) {
        // The first pass ends with the picture removed, so the second has to write it again.
        if (!fs::exists(picture)) file("shot.png", "picture bytes");
        auto bytes = portal_screenshot(m_client, pick, kLimit);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        EXPECT_EQ(std::string(bytes->begin(), bytes->end()), "picture bytes");
        EXPECT_EQ(portal.interactive.load(), pick == PortalPick::User);
        EXPECT_FALSE(fs::exists(picture)) << "the picture stays behind";
    }
    // The fake describes just the Screenshot interface, so a portal that is running still does not
    // offer GlobalShortcuts.
    EXPECT_TRUE(portal::offers(m_client, "org.freedesktop.portal.Screenshot"));
    EXPECT_FALSE(portal::offers(m_client, "org.freedesktop.portal.GlobalShortcuts"));
}

// Goes through the failures in the order portal_screenshot can meet them after a call: the
// Response's code, a missing or remote URI, then the file itself. A folder can be opened for
// reading, so it is the file type check that refuses it.
TEST_F(PortalScreenshot, SaysWhyThereIsNoPicture) {
    FakeScreenshotPortal portal(m_address);
    const fs::path folder = m_folder / "a-folder";
    fs::create_directories(folder);
    struct Case {
        const char* what;
        Answer answer;
        std::string error;
    } cases[] = {
        {"the user cancelled", {.code = 1}, "the screenshot was cancelled"},
        {"the portal failed", {.code = 2}, "the Screenshot portal failed"},
        {"no uri", {.code = 0}, "the Screenshot portal failed"},
        {"a remote uri",
         {.code = 0, .uri = "https://example.org/a.png"},
         "cannot read the screenshot: the portal named no local file"},
        {"a missing file",
         {.code = 0, .uri = "file://" + (m_folder / "none.png").string()},
         "cannot read the screenshot: No such file or directory"},
        {"a folder", {.code = 0, .uri = "file://" + folder.string()}, "cannot read the screenshot: not a regular file"},
        {"no answer", {.silent = true}, "the Screenshot portal did not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        portal.answer = c.answer;
        // The silent case waits out the whole limit, so it is kept shorter than kLimit.
        auto bytes = portal_screenshot(m_client, PortalPick::Screen, std::chrono::milliseconds(300));
        ASSERT_FALSE(bytes.has_value());
        EXPECT_EQ(bytes.error(), c.error);
    }
}

// No fake portal is created here, so the call fails on the bus. The rest of the message is the
// bus's own text, hence the test of the beginning alone.
TEST_F(PortalScreenshot, WithoutAPortalTheBusSaysSo) {
    auto bytes = portal_screenshot(m_client, PortalPick::Screen, kLimit);
    ASSERT_FALSE(bytes.has_value());
    EXPECT_TRUE(bytes.error().starts_with("the Screenshot portal is not available: ")) << bytes.error();
    EXPECT_FALSE(portal::offers(m_client, "org.freedesktop.portal.Screenshot"));
}

TEST_F(PortalScreenshot, NeverReadsALinkOrAPipeOrAnotherUsersFile) {
    const fs::path target = file("target.png", "secret");
    const fs::path link = m_folder / "link.png";
    fs::create_symlink(target, link);
    const fs::path pipe = m_folder / "pipe.png";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // The link's target is an ordinary file of this user, so it is the link that is refused,
    // already by open() with O_NOFOLLOW.
    EXPECT_EQ(read_portal_file(link).error(), "cannot read the screenshot: Too many levels of symbolic links");
    // The pipe has no writer, so a blocking open would hang here. O_NONBLOCK lets it open, and the
    // file type check then turns it down.
    EXPECT_EQ(read_portal_file(pipe).error(), "cannot read the screenshot: not a regular file");
    if (geteuid() == 0) {
        // Only root can give a file away; as anyone else this case cannot be made.
        const fs::path others = file("others.png", "theirs");
        const passwd* nobody = getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(chown(others.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        EXPECT_EQ(read_portal_file(others).error(), "cannot read the screenshot: not owned by this user");
    }
    // The link's target is readable under its own name. It is still there after the read, since
    // removal is done by portal_screenshot and not by read_portal_file.
    auto own = read_portal_file(target);
    ASSERT_TRUE(own.has_value()) << own.error();
    EXPECT_EQ(std::string(own->begin(), own->end()), "secret");
}

}  // namespace
}  // namespace platform::linux_desktop
