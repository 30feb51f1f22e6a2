/*
 * Drives the history, upload queue and file commands through one command table, with request
 * bodies going in and reply text coming out. The history commands use the program's own folders,
 * so a temporary home is set up around each test. Ids, times and the application folder are
 * replaced by fixed words before a successful reply is compared, which lets the tests check key
 * order and null fields to the letter. Steps within a test build on the rows that earlier steps
 * stored.
 */
#include "history/history_commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "files/files_commands.h"
#include "json/parser.h"
#include "json/writer.h"
#include "storage/test_home.h"
#include "upload_queue/upload_queue_commands.h"

namespace {

using bridge::BodyKind;
using storage::testing::TempHome;

class PersistenceCommands : public ::testing::Test {
protected:
    PersistenceCommands() {
        bridge::register_history_commands(m_table);
        bridge::register_upload_queue_commands(m_table);
        bridge::register_files_commands(m_table);
    }

    // Hands back failures too, for tests that compare the error text. The scan test calls it from
    // two threads at once.
    bridge::Reply call(std::string_view command, std::string_view body = "{}", BodyKind kind = BodyKind::Json) const {
        return m_table.dispatch(command, body, kind);
    }

    // The reply's JSON, with the parts that differ between runs (ids, times, folders) replaced.
    std::string call_ok(std::string_view command, std::string_view body = "{}") {
        const bridge::Reply reply = call(command, body);
        // An EXPECT, because an ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(reply.ok) << command << ": " << reply.json;
        std::string text = std::regex_replace(
            reply.json, std::regex(R"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})"), "ID");
        // Matches only the form with a space between date and time. The imported
        // "2030-01-01T00:00:00.000Z" has a T there, so it stays in the reply and is compared as it
        // was given.
        text = std::regex_replace(text, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)"), "NOW");
        const std::string folder = m_home.app_dir().string();
        for (auto at = text.find(folder); at != std::string::npos; at = text.find(folder))
            text.replace(at, folder.size(), "APP");
        return text;
    }

    // Declared before the table, so the temporary home exists before any command is registered and
    // outlives the table.
    TempHome m_home;
    bridge::CommandTable m_table;
};

TEST_F(PersistenceCommands, RecordsCrossTheBridgeWithTheirKeysInColumnOrder) {
    EXPECT_EQ(
        call_ok("create_capture_from_bytes", R"({"pngBytes":[1,2,3],"width":4,"height":5,"annotationsJson":null})"),
        R"({"id":"ID","filepath":"APP/captures/quorvix-ID.png","thumbnail_path":null,"width":4,"height":5,)"
        R"("created_at":"NOW","uploaded_media_id":null,"annotations_json":null})");

    // The optional keys are left out and "extra" is unknown; the next reply shows the former as
    // null and the latter dropped.
    EXPECT_EQ(call_ok("add_capture_record", R"({"record":{"id":"dash-1","filepath":"/p/a.png","width":1,"height":2,)"
                                            R"("created_at":"2030-01-01T00:00:00.000Z","extra":true}})"),
              "null");
    EXPECT_EQ(call_ok("get_capture", R"({"id":"dash-1"})"),
              R"({"id":"dash-1","filepath":"/p/a.png","thumbnail_path":null,"width":1,"height":2,)"
              R"("created_at":"2030-01-01T00:00:00.000Z","uploaded_media_id":null,"annotations_json":null})");
    EXPECT_EQ(call_ok("get_capture", R"({"id":"nobody"})"), "null");

    EXPECT_EQ(call_ok("queue_upload", R"({"id":"dash-1","filepath":"/p/a.png","filename":"a.png"})"), "null");
    EXPECT_EQ(call_ok("mark_upload_failed", R"({"id":"dash-1","error":"HTTP 500"})"), "null");
    EXPECT_EQ(
        call_ok("get_pending_uploads"),
        R"([{"id":"dash-1","filepath":"/p/a.png","filename":"a.png","status":"failed","attempts":1,)"
        R"("last_error":"HTTP 500","created_at":"NOW","media_id":null,"collection_title":null,"collection_id":null,)"
        R"("unconfirmed_sends":0,"next_attempt_at":null,"due":true}])");

    // Limit 1 returns the newest row: dash-1, dated 2030, comes before the capture created above
    // at the current time.
    EXPECT_EQ(call_ok("get_captures_with_sync", R"({"limit":1})"),
              R"([{"id":"dash-1","filepath":"/p/a.png","thumbnail_path":null,"width":1,"height":2,)"
              R"("created_at":"2030-01-01T00:00:00.000Z","uploaded_media_id":null,"annotations_json":null,)"
              R"("sync_status":"failed","sync_error":"HTTP 500"}])");

    // The null pngBytes counts as not given. Real bytes would be refused, as dash-1 points at a
    // file the history did not write.
    EXPECT_EQ(call_ok("update_capture", R"({"id":"dash-1","uploadedMediaId":"m-1","pngBytes":null})"),
              R"({"id":"dash-1","filepath":"/p/a.png","thumbnail_path":null,"width":1,"height":2,)"
              R"("created_at":"2030-01-01T00:00:00.000Z","uploaded_media_id":"m-1","annotations_json":null})");
    EXPECT_EQ(call_ok("mark_upload_done", R"({"id":"dash-1"})"), "null");
    EXPECT_EQ(call_ok("get_recent_captures").size(), call_ok("get_recent_captures", R"({"limit":null})").size());
    EXPECT_EQ(call_ok("delete_capture_record", R"({"id":"dash-1"})"), "null");
    // The capture created at the start still has its row, so the empty list comes from the limit
    // and not from an empty table.
    EXPECT_EQ(call_ok("get_recent_captures", R"({"limit":0})"), "[]");
}

TEST_F(PersistenceCommands, FilesAreWrittenReadAndScanned) {
    const std::string target = (m_home.root() / "out" / "x.png").string();
    // The folder "out" does not exist yet, so saving has to create it.
    EXPECT_EQ(call_ok("save_capture_to_file", R"({"pngBytes":[0,127,255],"path":)" + json::quote(target) + "}"),
              "null");
    EXPECT_EQ(call_ok("read_file_bytes", R"({"filepath":)" + json::quote(target) + "}"), "[0,127,255]");

    const std::string nested = std::string(QV_SCAN_FIXTURES) + "/nested/deeper";
    // One picture is expected, so the reply does not depend on the order in which a folder is
    // read.
    EXPECT_EQ(call_ok("scan_folder", R"({"folderPath":)" + json::quote(nested) + "}"),
              R"([{"filepath":)" + json::quote(nested + "/f.jpg") + R"(,"filename":"f.jpg","width":8,"height":5}])");
}

TEST_F(PersistenceCommands, ArgumentsAreDecodedInOrderAndFailuresPassThrough) {
    struct Case {
        const char* command;
        std::string body;
        BodyKind kind;
        std::string reply;
    };
    // The first two cases fail in decoding: one lacks a key, the other sends raw bytes where the
    // first argument, id, needs a keyed body. The other three decode well and show the operation's
    // own error text, passed on as a JSON string.
    const std::vector<Case> cases{
        {"create_capture_from_bytes", R"({"width":1,"height":1})", BodyKind::Json,
         R"("invalid args `pngBytes` for command `create_capture_from_bytes`: command create_capture_from_bytes missing required key pngBytes")"},
        {"update_capture", "\x89PNG", BodyKind::Binary,
         R"("invalid args `id` for command `update_capture`: command update_capture expected a value for key id but the IPC call used a bytes payload")"},
        {"update_capture", R"({"id":"ghost"})", BodyKind::Json, R"("Capture ghost not found")"},
        {"scan_folder", R"({"folderPath":"/no/such/folder"})", BodyKind::Json, R"("Not a directory: /no/such/folder")"},
        {"read_file_bytes", R"({"filepath":"/no/such/file"})", BodyKind::Json,
         R"("Failed to read file /no/such/file: No such file or directory")"},
    };
    for (const Case& c : cases) {
        const bridge::Reply reply = call(c.command, c.body, c.kind);
        EXPECT_FALSE(reply.ok) << c.command;
        EXPECT_EQ(reply.json, c.reply);
    }

    // A record that lacks a required key is refused before anything is stored.
    const bridge::Reply refused =
        call("add_capture_record", R"({"record":{"id":"x","filepath":"/a","width":1,"height":1}})");
    // The key it lacks is created_at. The optional keys were absent from dash-1 as well, and that
    // record was accepted.
    EXPECT_FALSE(refused.ok);
    EXPECT_TRUE(refused.json.starts_with(R"("invalid args `record` for command `add_capture_record`: )"))
        << refused.json;
    EXPECT_EQ(call_ok("get_capture", R"({"id":"x"})"), "null");

    // -1 does not fit an unsigned 32-bit limit and is refused in decoding; it does not wrap round
    // to a huge limit.
    const bridge::Reply negative = call("get_recent_captures", R"({"limit":-1})");
    EXPECT_FALSE(negative.ok);
    EXPECT_TRUE(negative.json.starts_with(R"("invalid args `limit` for command `get_recent_captures`: )"))
        << negative.json;
}

}  // namespace

namespace {

TEST_F(PersistenceCommands, AScanRunningNowCanBeCancelledAndTheNextScanIsNotTouched) {
    // A link to the root makes a scan long enough to cancel while it runs.
    const auto folder = m_home.root() / "pictures";
    std::filesystem::create_directories(folder);
    std::filesystem::create_directory_symlink("/", folder / "root");
    const std::string body = R"({"folderPath":)" + json::quote(folder.string()) + "}";

    // Atomic because the scan thread sets it while this thread polls it. The reply itself is a
    // plain object, so it is read only after the join.
    std::atomic<bool> done{false};
    bridge::Reply scanned{};
    std::thread scan([&] {
        scanned = call("scan_folder", body);
        done = true;
    });
    // The scan may not have begun when the first cancel comes: cancels go on until it ends.
    while (!done) {
        EXPECT_EQ(call_ok("cancel_folder_scan"), "null");
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    scan.join();
    EXPECT_FALSE(scanned.ok);
    EXPECT_EQ(scanned.json, json::quote("Scan of " + folder.string() + " cancelled"));

    // A cancel with no scan running leaves the next scan alone.
    EXPECT_EQ(call_ok("cancel_folder_scan"), "null");
    // Takes away the link itself, not the root it points at. With the link still there the next
    // scan would walk the whole tree again; without it the folder is empty.
    std::filesystem::remove(folder / "root");
    EXPECT_EQ(call_ok("scan_folder", body), "[]");
}

}  // namespace
