/*
 * Calls the handoff and settings commands by name through a real CommandTable and compares the
 * replies with exact text. The handoff tests share the fixture's state between calls, so the order
 * of sets and takes within a test is what is being checked. The settings tests make a TempHome
 * before their first call and look at the files under it as well as at the replies. Refused calls
 * are followed by a check that what was stored before is still there.
 */
#include "bridge/core_commands.h"

#include <gtest/gtest.h>

#include "app_config.h"
#include "json/parser.h"
#include "json/writer.h"
#include "storage/test_home.h"

namespace {

using bridge::BodyKind;
using storage::testing::TempHome;

class BridgeCoreCommands : public ::testing::Test {
protected:
    BridgeCoreCommands() {
        bridge::register_handoff_commands(m_table, m_state);
        bridge::register_settings_commands(m_table);
    }

    bridge::Reply call(std::string_view command, std::string_view body = "{}", BodyKind kind = BodyKind::Json) const {
        return m_table.dispatch(command, body, kind);
    }

    // The handlers hold a reference to the state, so it is declared before the table and destroyed
    // after it.
    bridge::CaptureState m_state;
    bridge::CommandTable m_table;
};

TEST_F(BridgeCoreCommands, APendingCaptureIsAnsweredOnceThenNull) {
    EXPECT_EQ(call("get_pending_capture").json, "null");
    EXPECT_EQ(call("set_pending_capture", R"({"data":[137,80,78,71]})").json, "null");
    const bridge::Reply first = call("get_pending_capture");
    EXPECT_TRUE(first.ok);
    EXPECT_EQ(first.json, "[137,80,78,71]");
    EXPECT_EQ(call("get_pending_capture").json, "null");
}

TEST_F(BridgeCoreCommands, AWaitingCaptureIsReportedUntilAnEditorTakesIt) {
    EXPECT_EQ(call("pending_capture_waiting").json, "false");
    call("set_pending_capture", R"({"data":[1]})");
    EXPECT_EQ(call("pending_capture_waiting").json, "true");
    EXPECT_EQ(call("pending_capture_waiting").json, "true") << "asking must not take the capture";
    EXPECT_EQ(call("get_pending_capture").json, "[1]");
    EXPECT_EQ(call("pending_capture_waiting").json, "false");
}

TEST_F(BridgeCoreCommands, ALaterCaptureReplacesAnUntakenOne) {
    call("set_pending_capture", R"({"data":[1]})");
    // The space after the comma is gone from the answer below, since the text is decoded to bytes
    // when set and written anew when taken.
    call("set_pending_capture", R"({"data":[2, 3]})");
    EXPECT_EQ(call("get_pending_capture").json, "[2,3]");
}

TEST_F(BridgeCoreCommands, ARefusedCaptureLeavesTheEarlierOneInPlace) {
    call("set_pending_capture", R"({"data":[9]})");
    // 256 does not fit a byte, and the handler returns that error before it touches the state.
    // Column 12 is where 256 starts in the body, counting from 1.
    const bridge::Reply refused = call("set_pending_capture", R"({"data":[1,256]})");
    EXPECT_FALSE(refused.ok);
    EXPECT_EQ(
        refused.json,
        R"("invalid args `data` for command `set_pending_capture`: invalid value: integer `256`, expected u8 at line 1 column 12")");
    // A binary body is refused here as well, and the slot still holds the 9 set at the start.
    const bridge::Reply binary = call("set_pending_capture", "\x89PNG", BodyKind::Binary);
    EXPECT_FALSE(binary.ok);
    EXPECT_EQ(call("get_pending_capture").json, "[9]");
}

TEST_F(BridgeCoreCommands, MultiCapturesAreHandedOverWholeAndInOrder) {
    EXPECT_EQ(call("get_multi_pending").json, "[]");
    EXPECT_EQ(call("set_multi_pending", R"({"images":[[1,2],[3]]})").json, "null");
    // This list replaces the untaken one whole and is not added to it. Its empty middle array must
    // survive, so that the positions of the others do not shift.
    EXPECT_EQ(call("set_multi_pending", R"({"images":[[4],[],[5,6]]})").json, "null");
    EXPECT_EQ(call("get_multi_pending").json, "[[4],[],[5,6]]");
    EXPECT_EQ(call("get_multi_pending").json, "[]");
    EXPECT_EQ(call("set_multi_pending", R"({"images":[]})").json, "null");
    EXPECT_EQ(call("get_multi_pending").json, "[]");

    call("set_multi_pending", R"({"images":[[7]]})");
    // One bad element refuses the whole list: the valid [1] before it is not stored, and the
    // earlier [[7]] remains.
    EXPECT_FALSE(call("set_multi_pending", R"({"images":[[1],"x"]})").ok);
    EXPECT_EQ(call("get_multi_pending").json, "[[7]]");
}

TEST_F(BridgeCoreCommands, AHandOffIsAnsweredRawToAPageThatTakesBytes) {
    using bridge::ReplyForm;
    using namespace std::string_literals;
    const auto take = [&](std::string_view command, ReplyForm accepted) {
        bridge::WireReply reply = m_table.dispatch(command, "{}", BodyKind::Json, accepted);
        EXPECT_TRUE(reply.ok) << command;
        return std::pair{reply.form, reply.body};
    };
    // With no capture waiting the reply is null in JSON form even though raw bytes were accepted,
    // so the form tells the page that there is none, as opposed to a capture of no bytes.
    EXPECT_EQ(take("get_pending_capture", ReplyForm::Bytes), std::pair(ReplyForm::Json, "null"s));
    call("set_pending_capture", R"({"data":[137,80,78,71,0]})");
    // The capture ends in a zero byte, which would be lost if any step took the body for a C
    // string.
    EXPECT_EQ(take("get_pending_capture", ReplyForm::Bytes), std::pair(ReplyForm::Bytes, "\x89PNG\0"s));
    EXPECT_EQ(take("get_pending_capture", ReplyForm::Bytes), std::pair(ReplyForm::Json, "null"s));

    call("set_multi_pending", R"({"images":[[1,2],[],[3]]})");
    EXPECT_EQ(take("get_multi_pending", ReplyForm::ByteList),
              std::pair(ReplyForm::ByteList, "\x03\0\0\0\x02\0\0\0\0\0\0\0\x01\0\0\0\x01\x02\x03"s));
    // An empty list has a raw form, unlike a missing capture: four zero bytes for a count of 0.
    EXPECT_EQ(take("get_multi_pending", ReplyForm::ByteList), std::pair(ReplyForm::ByteList, "\0\0\0\0"s));
}

TEST_F(BridgeCoreCommands, SettingsTravelAsTheirJsonRecord) {
    TempHome home;
    const bridge::Reply settings = call("get_settings");
    ASSERT_TRUE(settings.ok) << settings.json;
    EXPECT_EQ(settings.json,
              std::string(R"({"save_folder":null,"auto_copy_clipboard":true,"start_on_login":false,)"
                          R"("show_toolbar_on_start":true,"hotkeys":{"region":"Ctrl+Shift+S",)"
                          R"("fullscreen":"Ctrl+Shift+F","active_window":"Ctrl+Shift+W"},"quorvix_url":")") +
                  app_config::default_service_base_url + "\"}");

    // What the page got back is what it can send to be saved, extra keys and all.
    std::string edited = settings.json;
    // 22 is the length of the text being replaced: 16 for the quoted key, 1 for the colon and 5
    // for false. The replacement turns the setting on and adds a key the record does not have.
    edited.replace(edited.find("\"start_on_login\":false"), 22, "\"start_on_login\":true,\"theme\":1");
    const bridge::Reply saved = call("save_settings", "{\"settings\":" + edited + "}");
    ASSERT_TRUE(saved.ok) << saved.json;
    EXPECT_EQ(saved.json, "null");
    const std::string file = TempHome::read_file(home.app_dir() / "settings.json");
    // The file is laid out with spaces and line breaks, unlike the compact reply, so the search
    // text has a space after the colon. The unknown key is accepted in the call but not saved.
    EXPECT_NE(file.find("\"start_on_login\": true,\n"), std::string::npos);
    EXPECT_EQ(file.find("theme"), std::string::npos);
}

TEST_F(BridgeCoreCommands, ASettingsRecordThatIsNotValidIsRefusedAndNothingIsWritten) {
    TempHome home;
    ASSERT_TRUE(call("get_settings").ok);
    // Read after one get_settings call, so that anything this call does to the file is not taken
    // for an effect of the refused saves.
    const std::string before = TempHome::read_file(home.app_dir() / "settings.json");
    // Columns count from 1 in the whole body. The record opens at column 13, after the brace, the
    // ten characters of the quoted key and the colon, and an error about a field's type or absence
    // points there and not at the field. A duplicate key is reported at its second occurrence,
    // here column 41. A missing argument has no position to report.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {R"({"settings":{"auto_copy_clipboard":true,"start_on_login":false,"hotkeys":{"region":"a","fullscreen":"b","active_window":"c"},"quorvix_url":"u"}})",
         R"("invalid args `settings` for command `save_settings`: missing field `show_toolbar_on_start` in AppSettings at line 1 column 13")"},
        {R"({"settings":{"auto_copy_clipboard":true,"auto_copy_clipboard":false}})",
         R"("invalid args `settings` for command `save_settings`: duplicate key `auto_copy_clipboard` at line 1 column 41")"},
        {R"({"settings":{"save_folder":1}})",
         R"("invalid args `settings` for command `save_settings`: invalid type: integer `1`, expected a string for field `save_folder` in AppSettings at line 1 column 13")"},
        {R"({"settings":null})",
         R"("invalid args `settings` for command `save_settings`: invalid type: null, expected struct AppSettings at line 1 column 13")"},
        {R"({})",
         R"("invalid args `settings` for command `save_settings`: command save_settings missing required key settings")"},
    };
    for (const auto& [body, error] : cases) {
        const bridge::Reply reply = call("save_settings", body);
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.json, error);
    }
    EXPECT_EQ(TempHome::read_file(home.app_dir() / "settings.json"), before);
}

TEST_F(BridgeCoreCommands, DeviceIdAndCapturesFolderAreJsonStrings) {
    TempHome home;
    const bridge::Reply id = call("get_device_id");
    ASSERT_TRUE(id.ok);
    EXPECT_EQ(id.json, json::quote(TempHome::read_file(home.app_dir() / "device_id")));
    // Asking again must give the same id, so it cannot be made afresh for each call.
    EXPECT_EQ(call("get_device_id").json, id.json);

    const bridge::Reply folder = call("get_captures_dir");
    ASSERT_TRUE(folder.ok);
    EXPECT_EQ(folder.json, json::quote((home.app_dir() / "captures").string()));
}

TEST_F(BridgeCoreCommands, StorageErrorsArePassedToThePageUnchanged) {
    TempHome home;
    TempHome::write_file(home.root() / "plain-file", "x");
    // The variable now names a regular file, so no directory can be created beneath it and the
    // system answers "Not a directory". The final 1 lets setenv replace a value that is already
    // set. All three commands are expected to fail from this one change, including get_settings,
    // whose message speaks of a config dir.
    setenv("XDG_DATA_HOME", (home.root() / "plain-file").c_str(), 1);
    EXPECT_EQ(call("get_settings").json, R"("Failed to create config dir: Not a directory")");
    EXPECT_EQ(call("get_device_id").json, R"("Failed to create data dir: Not a directory")");
    EXPECT_EQ(call("get_captures_dir").json, R"("Failed to create data dir: Not a directory")");
}

}  // namespace
