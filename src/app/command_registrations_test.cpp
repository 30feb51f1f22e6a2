/*
 * Builds a full command table through register_commands and checks that expected names are present
 * and that an unknown one is answered with an error. The fixture registers everything in its
 * constructor, so each test starts with a filled table.
 */
#include "app/command_registrations.h"

#include <gtest/gtest.h>

#include "capture/testing/fake_window_list.h"

namespace {

// Services no command is called on here: the list is what is tested.
class UnusedClipboard final : public platform::Clipboard {
public:
    std::expected<void, platform::ClipboardError> set_image(image::RgbaImage) override {
        return std::unexpected(platform::ClipboardError{});
    }
};

class UnusedSecretStore final : public platform::SecretStore {
public:
    std::expected<void, std::string> store(const platform::SecretKey&, std::string_view) override {
        return std::unexpected("unused");
    }
    std::expected<std::optional<std::string>, std::string> lookup(const platform::SecretKey&) override {
        return std::unexpected("unused");
    }
    std::expected<void, std::string> remove(const platform::SecretKey&) override { return std::unexpected("unused"); }
};

class CommandRegistrations : public ::testing::Test {
protected:
    CommandRegistrations() {
        // The capture source is left empty, which is enough because no registered command is run
        // here.
        app::register_commands(m_table, {.capture_state = m_state,
                                         .windows = m_windows,
                                         .capture_source = {},
                                         .clipboard = m_clipboard,
                                         .secret_store = m_secrets});
    }

    // The table is declared last and so destroyed first, which keeps the rule that the services
    // outlive it.
    bridge::CaptureState m_state;
    capture::testing::FakeWindowList m_windows;
    UnusedClipboard m_clipboard;
    UnusedSecretStore m_secrets;
    bridge::CommandTable m_table;
};

TEST_F(CommandRegistrations, RegistersTheCommandsOfTheCoreAndAnswersOthersAsNotFound) {
    // A new command is not covered until its name is added to this list.
    for (const char* name : {"set_pending_capture", "get_pending_capture", "set_multi_pending", "get_multi_pending",
                             "get_settings", "save_settings", "get_device_id", "get_captures_dir",
                             "create_capture_from_bytes", "get_recent_captures", "queue_upload", "scan_folder"})
        EXPECT_TRUE(m_table.contains(name)) << name;
    const bridge::Reply reply = m_table.dispatch("no_such_command", "{}", bridge::BodyKind::Json);
    EXPECT_FALSE(reply.ok);
    // The reply is JSON text, so the expected value includes the quotes around the message.
    EXPECT_EQ(reply.json, R"("Command no_such_command not found")");
}

}  // namespace
