/*
 * Runs the upload queue against a captures.db in a temporary folder of its own for each test and
 * checks what a caller reads back. Entries go in through queue_upload, change through
 * mark_upload_failed and record_upload_progress, leave through mark_upload_done and come back
 * through get_pending_uploads, mostly by way of the fixture's entries(). States that those calls
 * do not produce on demand, such as an aged timestamp, an unreadable row or a write the database
 * refuses, are made with raw SQL on the same database.
 */
#include "upload_queue/upload_queue.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <tuple>

#include "db/testing.h"
#include "history/history.h"

namespace {

using upload_queue::PendingUpload;

class UploadQueueTest : public ::testing::Test {
protected:
    // Must stay declared before m_folders, whose initialiser reads this folder's path.
    db::testing::TempFolder m_temp;
    db::Folders m_folders = db::folders_at(m_temp.path());

    // A failed read is recorded without ending the test and gives an empty list, so callers assert
    // the size before they index into the result.
    std::vector<PendingUpload> entries() {
        auto listed = upload_queue::get_pending_uploads(m_folders);
        EXPECT_TRUE(listed) << listed.error();
        return listed.value_or(std::vector<PendingUpload>{});
    }

    // An ASSERT here returns from this helper only; the calling test goes on. One test inserts a
    // row through it before any other queue call, so get_db has to hand out a connection on which
    // the table already exists.
    void sql(const std::string& text) {
        auto connection = upload_queue::get_db(m_folders);
        ASSERT_TRUE(connection);
        auto done = connection->execute(text);
        ASSERT_TRUE(done) << done.error();
    }
};

TEST_F(UploadQueueTest, AnEmptyQueueListsNothing) {
    EXPECT_TRUE(entries().empty());
}

TEST_F(UploadQueueTest, QueuedEntriesStartPendingWithNoAttempts) {
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/caps/c-1.png", "c-1.png", m_folders));
    const auto listed = entries();
    ASSERT_EQ(listed.size(), 1u);
    const PendingUpload& entry = listed.front();
    EXPECT_EQ(entry.id, "c-1");
    EXPECT_EQ(entry.filepath, "/caps/c-1.png");
    EXPECT_EQ(entry.filename, "c-1.png");
    EXPECT_EQ(entry.status, "pending");
    EXPECT_EQ(entry.attempts, 0u);
    EXPECT_EQ(entry.last_error, std::nullopt);
    // The time itself depends on the clock, so only its shape is checked. It is the form of
    // SQLite's datetime('now'), whose text order is also its time order.
    EXPECT_TRUE(std::regex_match(entry.created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << entry.created_at;
}

TEST_F(UploadQueueTest, FailuresCountUpAndKeepTheLastError) {
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/a.png", "a.png", m_folders));
    ASSERT_TRUE(upload_queue::mark_upload_failed("c-1", "first", m_folders));
    ASSERT_TRUE(upload_queue::mark_upload_failed("c-1", "second", m_folders));
    const auto listed = entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].status, "failed");
    EXPECT_EQ(listed[0].attempts, 2u);
    // The attempts add up, but the message does not: the second failure replaces the text of the
    // first.
    EXPECT_EQ(listed[0].last_error, "second");
}

TEST_F(UploadQueueTest, RequeueingResetsTheEntryAndMovesItToTheEnd) {
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/a.png", "a.png", m_folders));
    ASSERT_TRUE(upload_queue::queue_upload("c-2", "/b.png", "b.png", m_folders));
    ASSERT_TRUE(upload_queue::mark_upload_failed("c-1", "offline", m_folders));
    // Entries queued in the same second tie; age them so that the order is defined.
    sql("UPDATE pending_uploads SET created_at = '2020-01-01 00:00:00' WHERE id = 'c-1'");
    sql("UPDATE pending_uploads SET created_at = '2020-01-01 00:00:01' WHERE id = 'c-2'");

    // c-1 is now the older by one second and would be listed first if it kept its created_at.
    // Queueing it again gives it a current stamp, which sorts after both times in 2020.
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/a2.png", "a2.png", m_folders));
    const auto listed = entries();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, "c-2");
    EXPECT_EQ(listed[1].id, "c-1");
    EXPECT_EQ(listed[1].status, "pending");
    EXPECT_EQ(listed[1].attempts, 0u);
    EXPECT_EQ(listed[1].last_error, std::nullopt);
    EXPECT_EQ(listed[1].filepath, "/a2.png");
}

TEST_F(UploadQueueTest, EntriesTheWorkerGaveUpOnAreStillListed) {
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/a.png", "a.png", m_folders));
    // The listing sets no limit on attempts; leaving an entry alone after too many failures is up
    // to whoever reads the list.
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(upload_queue::mark_upload_failed("c-1", "again", m_folders));
    const auto listed = entries();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].attempts, 6u);
}

TEST_F(UploadQueueTest, MarkingAnUnknownIdSucceedsAndChangesNothing) {
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/a.png", "a.png", m_folders));
    // The whole entry is compared afterwards, so a mark that reached the wrong row would show in
    // its status, attempts or error.
    const auto before = entries();
    EXPECT_TRUE(upload_queue::mark_upload_done("ghost", m_folders));
    EXPECT_TRUE(upload_queue::mark_upload_failed("ghost", "x", m_folders));
    EXPECT_EQ(entries(), before);

    // Done removes the row instead of giving it a status, so a finished upload leaves nothing to
    // list.
    ASSERT_TRUE(upload_queue::mark_upload_done("c-1", m_folders));
    EXPECT_TRUE(entries().empty());
}

TEST_F(UploadQueueTest, TheQueueJoinsADatabaseThatHasOnlyCaptures) {
    // The history call comes first so that captures.db already exists when the queue first opens
    // it. The same id on both sides then ties the capture to its entry.
    ASSERT_TRUE(history::add_capture_record(
        history::CaptureRecord{.id = "c-1", .filepath = "/a.png", .width = 1, .height = 1, .created_at = "2024"},
        m_folders));
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/a.png", "a.png", m_folders));
    auto listed = history::get_captures_with_sync(std::nullopt, m_folders);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ(listed->front().sync_status, "pending");
}

TEST_F(UploadQueueTest, FailuresCarryTheirPrefixes) {
    // The column accepts -1, but attempts is read as an unsigned number, so the read fails instead
    // of wrapping round. Index 4 counts from zero: id, filepath, filename, status, attempts.
    sql("INSERT INTO pending_uploads (id, filepath, filename, attempts) VALUES ('bad', '/a', 'a', -1)");
    auto listed = upload_queue::get_pending_uploads(m_folders);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), "Row read failed: Integer -1 out of range at index 4");

    // Changes the database itself refuses reach the caller with the operation's prefix.
    sql("DELETE FROM pending_uploads");
    // The insert trigger has a condition so that one ordinary entry can still be queued after it
    // exists; the other two refuse every row they meet.
    sql("CREATE TRIGGER no_insert BEFORE INSERT ON pending_uploads WHEN NEW.filename = 'refused' "
        "BEGIN SELECT RAISE(ABORT, 'insert refused'); END");
    sql("CREATE TRIGGER no_update BEFORE UPDATE ON pending_uploads BEGIN SELECT RAISE(ABORT, 'update refused'); END");
    sql("CREATE TRIGGER no_delete BEFORE DELETE ON pending_uploads BEGIN SELECT RAISE(ABORT, 'delete refused'); END");
    // The marks below need a row that exists. Row triggers fire only for rows a statement matches,
    // so with an unknown id both would succeed and no error would be seen.
    ASSERT_TRUE(upload_queue::queue_upload("kept", "/k", "k", m_folders));
    EXPECT_EQ(db::testing::error_of(upload_queue::queue_upload("c", "/c", "refused", m_folders)),
              "Failed to queue upload: insert refused");
    EXPECT_EQ(db::testing::error_of(upload_queue::mark_upload_failed("kept", "e", m_folders)),
              "Failed to update upload status: update refused");
    EXPECT_EQ(db::testing::error_of(upload_queue::mark_upload_done("kept", m_folders)),
              "Failed to remove upload: delete refused");

    // A folder where the database file should be.
    db::testing::TempFolder other;
    // SQLite cannot open a directory as a database, and this holds whatever rights the test runs
    // with, unlike a file made unreadable by its mode.
    std::filesystem::create_directory(other.path() / "captures.db");
    EXPECT_EQ(db::testing::error_of(upload_queue::get_pending_uploads(db::folders_at(other.path()))),
              "Failed to open database: unable to open database file");
}

TEST_F(UploadQueueTest, ATableOfAnOlderVersionGainsTheNewColumnsAndKeepsItsRows) {
    db::testing::TempFolder old_home;
    const db::Folders folders = db::folders_at(old_home.path());
    {
        // The block ends this connection's life before the queue opens the same file.
        auto data_dir = folders.data_dir();
        ASSERT_TRUE(data_dir);
        auto connection = db::Connection::open(*data_dir / "captures.db");
        ASSERT_TRUE(connection);
        // This table has no columns for the retry time, the media or the collection; opening it
        // through the queue has to add them.
        ASSERT_TRUE(connection->execute(
            "CREATE TABLE pending_uploads (id TEXT PRIMARY KEY, filepath TEXT NOT NULL, filename TEXT NOT NULL, "
            "status TEXT NOT NULL DEFAULT 'pending', attempts INTEGER NOT NULL DEFAULT 0, last_error TEXT, "
            "created_at TEXT NOT NULL DEFAULT (datetime('now')))"));
        ASSERT_TRUE(connection->execute(
            "INSERT INTO pending_uploads (id, filepath, filename, status, attempts, last_error, created_at) "
            "VALUES ('old', '/o.png', 'o.png', 'failed', 3, 'HTTP 500', '2024-01-01 00:00:00')"));
    }
    auto listed = upload_queue::get_pending_uploads(folders);
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    // Members not named here keep their default values, so the comparison also settles what an old
    // row shows for the added columns.
    const PendingUpload expected{.id = "old",
                                 .filepath = "/o.png",
                                 .filename = "o.png",
                                 .status = "failed",
                                 .attempts = 3,
                                 .last_error = "HTTP 500",
                                 .created_at = "2024-01-01 00:00:00"};
    EXPECT_EQ(listed->front(), expected);
    // Reading defaults could work without the new columns; storing a value and reading it back
    // shows that they are really there.
    ASSERT_TRUE(upload_queue::record_upload_progress("old", {.media_id = "m-1"}, folders));
    EXPECT_EQ(upload_queue::get_pending_uploads(folders)->front().media_id, "m-1");
}

TEST_F(UploadQueueTest, WhatTheServiceHoldsOfAFileSurvivesQueueingTheSameFileAgainOnly) {
    // The form that takes a struct can also set the collection title, which the short form used
    // further down does not mention.
    ASSERT_TRUE(upload_queue::queue_upload(
        {.id = "c-1", .filepath = "/a.png", .filename = "a.png", .collection_title = "Vidirir Capture"}, m_folders));
    ASSERT_TRUE(upload_queue::record_upload_progress("c-1", {.unconfirmed_sends = 1}, m_folders));
    ASSERT_TRUE(upload_queue::record_upload_progress("c-1", {.media_id = "m-1", .unconfirmed_sends = 0}, m_folders));
    // Only the collection is given here, and m-1 is still expected afterwards: a field left out of
    // a progress record keeps its stored value.
    ASSERT_TRUE(upload_queue::record_upload_progress("c-1", {.collection_id = "col-1"}, m_folders));
    // The delay gives the entry a retry time in the future. Without it, the later check that
    // queueing again clears that time would prove nothing.
    ASSERT_TRUE(upload_queue::mark_upload_failed("c-1", "HTTP 502", 60, m_folders));

    // A save queues the same capture file again: it starts over, due at once, and keeps its media,
    // its collection and what it wanted of the service.
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/a.png", "renamed.png", m_folders));
    PendingUpload entry = entries().at(0);
    EXPECT_EQ(entry.media_id, "m-1");
    EXPECT_EQ(entry.collection_id, "col-1");
    EXPECT_EQ(entry.collection_title, "Vidirir Capture");
    EXPECT_EQ(entry.filename, "renamed.png");
    // Tuples compare member by member, so one line covers the whole reset. The entry is due
    // although the delay of 60 has not run out.
    EXPECT_EQ(std::tuple(entry.status, entry.attempts, entry.last_error, entry.next_attempt_at, entry.due),
              std::tuple(std::string("pending"), 0u, std::optional<std::string>(), std::optional<std::string>(), true));

    // Another file under the same id is another upload.
    ASSERT_TRUE(upload_queue::record_upload_progress("c-1", {.unconfirmed_sends = 2}, m_folders));
    // The id is the same but the path differs, so nothing stored for the old file may carry over.
    // The count was raised to 2 just before so that the 0 expected below can only come from a
    // reset.
    ASSERT_TRUE(upload_queue::queue_upload("c-1", "/b.png", "b.png", m_folders));
    entry = entries().at(0);
    EXPECT_EQ(std::tuple(entry.media_id, entry.collection_id, entry.unconfirmed_sends),
              std::tuple(std::optional<std::string>(), std::optional<std::string>(), 0u));
}

TEST_F(UploadQueueTest, AFailureWithARetryDelayIsNotDueUntilThen) {
    ASSERT_TRUE(upload_queue::queue_upload("later", "/a.png", "a.png", m_folders));
    ASSERT_TRUE(upload_queue::queue_upload("now", "/b.png", "b.png", m_folders));
    ASSERT_TRUE(upload_queue::mark_upload_failed("later", "offline", 1800, m_folders));
    ASSERT_TRUE(upload_queue::mark_upload_failed("now", "offline", m_folders));
    // Both entries may be queued within the same second, which leaves their order open, so they
    // are looked up by id instead of by position.
    std::map<std::string, PendingUpload> by_id;
    for (auto& entry : entries()) by_id[entry.id] = entry;
    EXPECT_FALSE(by_id["later"].due);
    EXPECT_TRUE(by_id["later"].next_attempt_at.has_value());
    EXPECT_TRUE(by_id["now"].due);
    // A failure without a delay stores no retry time, and an entry without one counts as due.
    EXPECT_EQ(by_id["now"].next_attempt_at, std::nullopt);

    // Once the time has come the entry is due again.
    sql("UPDATE pending_uploads SET next_attempt_at = datetime('now', '-1 seconds') WHERE id = 'later'");
    // Only the stored time was changed, yet the entry turns due: this is worked out against the
    // clock at each read, so no call is needed to wake an entry.
    for (auto& entry : entries()) EXPECT_TRUE(entry.due) << entry.id;
}

}  // namespace
