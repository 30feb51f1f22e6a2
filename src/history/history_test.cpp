/*
 * Runs the history's operations against a real SQLite database and real files, in a temporary
 * folder that each test gets afresh. The fixture passes its own folders to the operations, so the
 * program's data is not touched. Records come in two kinds, and many rules turn on the difference:
 * a created capture owns a PNG in the captures folder, while an imported one only points at a
 * path. The tests look at rows, files and error texts after a step, and use raw SQL for an old
 * table layout or a statement that must fail.
 */
#include "history/history.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <regex>
#include <thread>

#include "db/damaged_database.h"
#include "db/testing.h"
#include "files/file_io.h"
#include "thumbnails/thumbnail_names.h"
#include "upload_queue/upload_queue.h"

namespace {

using history::CaptureRecord;
using history::CaptureUpdate;

// Neither is a complete picture, which is enough here: creating a capture stores the bytes with
// whatever size it is told. They differ in length and content, so a file shows which of the two it
// holds.
const std::vector<std::uint8_t> png_a{0x89, 'P', 'N', 'G', 1, 2, 3};
const std::vector<std::uint8_t> png_b{0x89, 'P', 'N', 'G', 9, 9};

// An unreadable file gives a marker text, so a comparison with the expected content fails and
// shows why.
std::string read_text(const std::filesystem::path& path) {
    auto bytes = files::read_whole_file(path);
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<unreadable>");
}

class HistoryTest : public ::testing::Test {
protected:
    db::testing::TempFolder m_temp;
    // Built from m_temp's path, so m_temp must be declared before it.
    db::Folders m_folders = db::folders_at(m_temp.path() / "data");

    // A record as a caller would add it, with its own id, time text and path; the file need not
    // exist. The optional fields stay empty, and nothing is stored until the record goes to
    // add_capture_record.
    CaptureRecord imported(std::string id, std::string created_at, std::filesystem::path file = "/photos/a.png") {
        return CaptureRecord{.id = std::move(id),
                             .filepath = file.string(),
                             .width = 10,
                             .height = 20,
                             .created_at = std::move(created_at)};
    }

    CaptureRecord create(const std::optional<std::string>& annotations = std::nullopt) {
        auto made = history::create_capture_from_bytes(png_a, 640, 480, annotations, m_folders);
        // The message is evaluated only when the check fails, which matters because error() must
        // not be called on a result that holds a value.
        EXPECT_TRUE(made) << made.error();
        return made.value_or(CaptureRecord{});
    }

    // Runs raw SQL on the store's database, for states the operations cannot reach.
    void sql(const std::string& text) {
        // Opened directly and not through get_db, which would create or upgrade the table first;
        // the test with the old layout depends on that. A failed ASSERT leaves only this helper,
        // and the calling test goes on.
        auto connection = db::Connection::open(m_temp.path() / "data" / "captures.db");
        ASSERT_TRUE(connection);
        auto done = connection->execute(text);
        ASSERT_TRUE(done) << done.error();
    }

    std::vector<std::string> ids_of(const std::vector<CaptureRecord>& records) {
        std::vector<std::string> ids;
        for (const auto& record : records) ids.push_back(record.id);
        return ids;
    }
};

TEST_F(HistoryTest, FirstOperationCreatesTheTableWithAllEightColumnsInOrder) {
    ASSERT_TRUE(history::get_recent_captures(std::nullopt, m_folders));
    // The second call meets a table that already exists, so creating it must be harmless when
    // repeated.
    ASSERT_TRUE(history::get_recent_captures(std::nullopt, m_folders));

    auto connection = history::get_db(m_folders);
    ASSERT_TRUE(connection);
    // cid is the column's position in the table, so the result shows the order as well as the
    // names.
    auto statement = connection->prepare("SELECT name FROM pragma_table_info('captures') ORDER BY cid");
    ASSERT_TRUE(statement);
    std::vector<std::string> columns;
    while (statement->step().value_or(false)) columns.push_back(statement->text(0).value_or("?"));
    EXPECT_EQ(columns, (std::vector<std::string>{"id", "filepath", "thumbnail_path", "width", "height", "created_at",
                                                 "uploaded_media_id", "annotations_json"}));

    // SQLite looks up table names when a statement is prepared, so a missing table fails here
    // without a row being read.
    auto queue = connection->prepare("SELECT 1 FROM pending_uploads");
    EXPECT_FALSE(queue) << "the history must not create the queue's table";
}

TEST_F(HistoryTest, ADatabaseFromBeforeAnnotationsGainsTheColumn) {
    // SQLite creates a missing database file but not its folder, so the folder has to be there
    // before the raw connection opens.
    std::filesystem::create_directories(m_temp.path() / "data");
    sql("CREATE TABLE captures (id TEXT PRIMARY KEY, filepath TEXT NOT NULL, thumbnail_path TEXT, width INTEGER NOT "
        "NULL, height INTEGER NOT NULL, created_at TEXT NOT NULL DEFAULT (datetime('now')), uploaded_media_id TEXT)");
    sql("INSERT INTO captures (id, filepath, width, height) VALUES ('old', '/x.png', 1, 2)");

    auto record = history::get_capture("old", m_folders);
    // There are two levels to check: the outer result says that the read went through, the inner
    // optional that a row was found.
    ASSERT_TRUE(record) << record.error();
    ASSERT_TRUE(*record);
    EXPECT_EQ((*record)->annotations_json, std::nullopt);
}

TEST_F(HistoryTest, CreateFromBytesWritesTheFileAndTheRow) {
    const CaptureRecord record = create(R"({"layers":[]})");

    EXPECT_TRUE(
        std::regex_match(record.id, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")))
        << record.id;
    // The file's name is derived from the id. Deletion relies on this same pattern to tell the
    // history's own files from others.
    const auto expected_file = m_temp.path() / "data" / "captures" / ("quorvix-" + record.id + ".png");
    EXPECT_EQ(record.filepath, expected_file.string());
    EXPECT_EQ(read_text(expected_file), std::string(png_a.begin(), png_a.end()));
    EXPECT_EQ(record.width, 640u);
    EXPECT_EQ(record.height, 480u);
    EXPECT_EQ(record.thumbnail_path, std::nullopt);
    EXPECT_EQ(record.uploaded_media_id, std::nullopt);
    EXPECT_EQ(record.annotations_json, R"({"layers":[]})");
    EXPECT_TRUE(std::regex_match(record.created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
        << record.created_at;

    // The stored row has to equal the returned record in every compared field, so the time handed
    // back is the one in the database.
    EXPECT_EQ(history::get_capture(record.id, m_folders).value_or(std::nullopt), record);
    EXPECT_NE(create().id, record.id);
}

TEST_F(HistoryTest, AddedRecordsKeepEveryFieldAndTouchNoFile) {
    CaptureRecord record = imported("dash-1", "2024-05-01T10:00:00.000Z", m_temp.path() / "mine.png");
    record.thumbnail_path = "/thumbs/t.png";
    record.uploaded_media_id = "media-9";
    record.annotations_json = "[]";
    ASSERT_TRUE(history::add_capture_record(record, m_folders));
    // The path was never written by the test, so this shows that adding a record does not create a
    // file either.
    EXPECT_FALSE(std::filesystem::exists(m_temp.path() / "mine.png"));
    EXPECT_EQ(history::get_capture("dash-1", m_folders).value_or(std::nullopt), record);

    // The id is the primary key: a second add with the same id is an error and does not overwrite
    // the first row.
    auto again = history::add_capture_record(record, m_folders);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Failed to insert record: UNIQUE constraint failed: captures.id");
}

TEST_F(HistoryTest, MissingIdsReadAsNullAndCannotBeUpdated) {
    // The fallback is a record on purpose: if the read failed, the value would differ from nullopt
    // and the check would fail. With nullopt as the fallback, an error would pass for a missing
    // row.
    EXPECT_EQ(history::get_capture("nope", m_folders).value_or(CaptureRecord{}), std::nullopt);
    auto updated = history::update_capture("nope", CaptureUpdate{.uploaded_media_id = "m"}, m_folders);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), "Capture nope not found");
}

TEST_F(HistoryTest, RecentCapturesHonourTheLimit) {
    // 25 rows are five more than the default limit, so the default visibly cuts the list.
    for (int i = 0; i < 25; ++i) {
        // Padded to two digits because the times are compared as text: without the zero, "9" would
        // sort after "24".
        const std::string second = (i < 10 ? "0" : "") + std::to_string(i);
        ASSERT_TRUE(history::add_capture_record(imported("r" + std::to_string(i), "2024-01-01T00:00:" + second + "Z"),
                                                m_folders));
    }
    struct Case {
        std::optional<std::uint32_t> limit;
        std::size_t rows;
    };
    // No limit gives the default 20, 0 gives nothing, 3 gives three, and 1000 is more than there
    // is and gives all 25.
    for (const Case& c : {Case{std::nullopt, 20}, Case{0, 0}, Case{3, 3}, Case{1000, 25}}) {
        auto recent = history::get_recent_captures(c.limit, m_folders);
        ASSERT_TRUE(recent);
        EXPECT_EQ(recent->size(), c.rows) << "limit " << c.limit.value_or(-1);
    }
    // The newest row comes first: the last one added has second 24.
    EXPECT_EQ(history::get_recent_captures(3, m_folders).value_or(std::vector<CaptureRecord>{}).front().id, "r24");
}

TEST_F(HistoryTest, OrderComparesTheStoredTextsSoASpaceSortsBeforeT) {
    // Rows created from bytes carry "date time"; the dashboard's imports carry "dateTtimeZ".
    struct Row {
        const char* id;
        const char* created_at;
    };
    // The first ten characters are the date and decide between days. Within a day the eleventh
    // decides: a space sorts before T, so iso-early at 00:00:01 counts as newer than db-late at
    // 23:59:59.
    for (const Row& row : {Row{"db-late", "2024-03-10 23:59:59"}, Row{"iso-early", "2024-03-10T00:00:01.000Z"},
                           Row{"iso-noon", "2024-03-10T12:00:00.000Z"}, Row{"db-prev-day", "2024-03-09 23:00:00"},
                           Row{"iso-next-day", "2024-03-11T00:00:00.000Z"}})
        ASSERT_TRUE(history::add_capture_record(imported(row.id, row.created_at), m_folders));

    auto recent = history::get_recent_captures(std::nullopt, m_folders);
    ASSERT_TRUE(recent);
    EXPECT_EQ(ids_of(*recent),
              (std::vector<std::string>{"iso-next-day", "iso-noon", "iso-early", "db-late", "db-prev-day"}));
}

TEST_F(HistoryTest, UpdateNeverWritesPixelsIntoAnImportedFile) {
    const auto photo = m_temp.path() / "holiday.png";
    ASSERT_TRUE(files::write_whole_file(photo, png_a));
    ASSERT_TRUE(history::add_capture_record(imported("imp-1", "2024-05-01T10:00:00.000Z", photo), m_folders));

    // Annotations are given along with the bytes, to show that the refusal stops the whole update
    // and not just the pixels.
    auto refused = history::update_capture("imp-1", {.png_bytes = png_b, .annotations_json = "[9]"}, m_folders);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with("Failed to write capture: ")) << refused.error();
    EXPECT_EQ(read_text(photo), std::string(png_a.begin(), png_a.end()));
    auto kept = history::get_capture("imp-1", m_folders);
    ASSERT_TRUE(kept && *kept);
    EXPECT_EQ((*kept)->annotations_json, std::nullopt);

    // The same record takes the annotations once no bytes come with them; being imported only bars
    // writing to its file.
    auto annotated = history::update_capture("imp-1", {.annotations_json = "[9]"}, m_folders);
    ASSERT_TRUE(annotated) << annotated.error();
    EXPECT_EQ(annotated->annotations_json, "[9]");
}

TEST_F(HistoryTest, UpdateChangesOnlyWhatIsGiven) {
    struct Case {
        const char* name;
        CaptureUpdate update;
        std::optional<std::string> annotations;
        std::optional<std::string> media_id;
        std::vector<std::uint8_t> file;
    };
    // Every case starts from annotations "[1]", no media id and the bytes png_a. "bytes alone"
    // therefore expects "[1]", no media id and png_b: just the file has changed.
    const std::vector<Case> cases{
        {"media id alone", {.uploaded_media_id = "m-1"}, "[1]", "m-1", png_a},
        {"annotations alone", {.annotations_json = "[2]"}, "[2]", std::nullopt, png_a},
        {"bytes alone", {.png_bytes = png_b}, "[1]", std::nullopt, png_b},
        {"nothing", {}, "[1]", std::nullopt, png_a},
        {"all three", {.png_bytes = png_b, .annotations_json = "[3]", .uploaded_media_id = "m-3"}, "[3]", "m-3", png_b},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so one case's changes do not carry over into the next.
        const CaptureRecord before = create("[1]");
        auto after = history::update_capture(before.id, c.update, m_folders);
        ASSERT_TRUE(after) << after.error();
        EXPECT_EQ(after->annotations_json, c.annotations);
        EXPECT_EQ(after->uploaded_media_id, c.media_id);
        // Width and height stay at 640 and 480 even when the bytes are replaced, since an update
        // has no member for the size.
        EXPECT_EQ(after->width, before.width);
        EXPECT_EQ(after->height, before.height);
        EXPECT_EQ(after->created_at, before.created_at);
        EXPECT_EQ(read_text(before.filepath), std::string(c.file.begin(), c.file.end()));
    }
}

TEST_F(HistoryTest, DeleteRemovesTheQueueEntryTheOwnFileAndTheRow) {
    const CaptureRecord record = create();
    ASSERT_TRUE(upload_queue::queue_upload(record.id, record.filepath, "x.png", m_folders));
    // This queue entry belongs to no capture. It has to survive the first delete, which shows that
    // only the entry with the matching id goes.
    ASSERT_TRUE(upload_queue::queue_upload("other", "/o.png", "o.png", m_folders));

    ASSERT_TRUE(history::delete_capture_record(record.id, m_folders));
    EXPECT_FALSE(std::filesystem::exists(record.filepath));
    EXPECT_EQ(history::get_capture(record.id, m_folders).value_or(CaptureRecord{}), std::nullopt);
    auto queue = upload_queue::get_pending_uploads(m_folders);
    ASSERT_TRUE(queue);
    ASSERT_EQ(queue->size(), 1u);
    EXPECT_EQ(queue->front().id, "other");

    // An id without a row only loses its queue entry.
    ASSERT_TRUE(history::delete_capture_record("other", m_folders));
    // The fallback holds one entry, so a failed read is not mistaken for an empty queue.
    EXPECT_TRUE(
        upload_queue::get_pending_uploads(m_folders).value_or(std::vector<upload_queue::PendingUpload>{1}).empty());
    // Neither a row nor a queue entry exists for this id, and the delete still succeeds.
    EXPECT_TRUE(history::delete_capture_record("never-was", m_folders));
}

TEST_F(HistoryTest, DeleteRemovesTheThumbnailsOfItsOwnCaptureOnly) {
    const auto cache_home = m_temp.path() / "cache";
    const char* saved = std::getenv("XDG_CACHE_HOME");
    // Copied before setenv, which may invalidate the text that getenv returned. Afterwards the
    // pointer only tells whether the variable was set at all.
    const std::string previous = saved != nullptr ? saved : "";
    ::setenv("XDG_CACHE_HOME", cache_home.c_str(), 1);
    // Has to come after setenv, because the cache's place is taken from the environment. The check
    // below stops the test before it could write into the user's real cache.
    const auto cache = thumbnails::default_cache();
    ASSERT_EQ(cache.root, cache_home / "thumbnails");
    // One picture can have three files in the cache: two thumbnail sizes and a note that making
    // one failed. All three names derive from the file's URI.
    auto thumbnail_files = [&](const std::string& filepath) {
        const auto uri = thumbnails::file_uri(filepath);
        return std::vector{thumbnails::thumbnail_path(cache, uri, thumbnails::ThumbnailSize::normal),
                           thumbnails::thumbnail_path(cache, uri, thumbnails::ThumbnailSize::large),
                           thumbnails::failure_path(cache, uri)};
    };

    const CaptureRecord own = create();
    const auto photo = m_temp.path() / "photo.png";
    ASSERT_TRUE(files::write_whole_file(photo, png_a));
    ASSERT_TRUE(history::add_capture_record(imported("imp-1", "2024-01-01T00:00:00Z", photo), m_folders));
    // The six cache files are written by hand, so what the deletes remove does not depend on a
    // thumbnail having been made.
    for (const auto& filepath : {own.filepath, photo.string()}) {
        for (const auto& thumbnail : thumbnail_files(filepath)) {
            std::filesystem::create_directories(thumbnail.parent_path());
            ASSERT_TRUE(files::write_whole_file(thumbnail, png_b));
        }
    }

    ASSERT_TRUE(history::delete_capture_record(own.id, m_folders));
    ASSERT_TRUE(history::delete_capture_record("imp-1", m_folders));
    for (const auto& thumbnail : thumbnail_files(own.filepath)) EXPECT_FALSE(std::filesystem::exists(thumbnail));
    // The user's own photo stays, and so does its thumbnail, which file managers still use.
    for (const auto& thumbnail : thumbnail_files(photo.string())) EXPECT_TRUE(std::filesystem::exists(thumbnail));

    // The environment belongs to the whole test process, so it is put back for later tests. A
    // variable that was not set is removed again, since an empty value is not the same as none.
    if (saved != nullptr) {
        ::setenv("XDG_CACHE_HOME", previous.c_str(), 1);
    } else {
        ::unsetenv("XDG_CACHE_HOME");
    }
}

TEST_F(HistoryTest, DeleteBeforeTheQueueExistsStillDeletes) {
    // No queue operation has run, so the table pending_uploads does not exist, and deleting must
    // not fail for want of it.
    const CaptureRecord record = create();
    ASSERT_TRUE(history::delete_capture_record(record.id, m_folders));
    EXPECT_EQ(history::get_capture(record.id, m_folders).value_or(CaptureRecord{}), std::nullopt);
}

TEST_F(HistoryTest, DeleteLeavesEveryFileTheHistoryDidNotWrite) {
    const auto captures = m_temp.path() / "data" / "captures";
    const auto outside = m_temp.path() / "outside";
    std::filesystem::create_directories(captures);
    std::filesystem::create_directories(outside);
    // The link lies inside the captures folder but leads out of it, so comparing the text of paths
    // is not enough to tell where a file really is.
    std::filesystem::create_directory_symlink(outside, captures / "link-out");

    struct Case {
        const char* name;
        std::string id;
        std::filesystem::path file;
    };
    // Most of these meet part of the rule for the history's own files. imp-2 has the right name in
    // the wrong folder; imp-3 starts in the captures folder, but its two steps up lead to outside;
    // imp-5 lies in the right folder under a name that does not carry its own id.
    const std::vector<Case> cases{
        {"an imported photo", "imp-1", outside / "holiday.png"},
        {"an import named like a capture elsewhere", "imp-2", outside / "quorvix-imp-2.png"},
        {"a path that climbs out of the captures folder", "imp-3",
         captures / ".." / ".." / "outside" / "quorvix-imp-3.png"},
        {"a folder link that leads out", "imp-4", captures / "link-out" / "quorvix-imp-4.png"},
        {"another capture's file", "imp-5", captures / "quorvix-someone-else.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file must really exist, or its presence after the delete would prove nothing.
        ASSERT_TRUE(files::write_whole_file(c.file, png_a));
        ASSERT_TRUE(history::add_capture_record(imported(c.id, "2024-01-01T00:00:00Z", c.file), m_folders));
        ASSERT_TRUE(history::delete_capture_record(c.id, m_folders));
        EXPECT_TRUE(std::filesystem::exists(c.file));
        // The row goes in every case; leaving the file alone is not a reason to keep the record.
        EXPECT_EQ(history::get_capture(c.id, m_folders).value_or(CaptureRecord{}), std::nullopt);
    }
}

// A trigger makes one kind of statement fail at once, as a database held by another program makes
// it fail after its wait: what matters is what the failure leaves behind.
TEST_F(HistoryTest, AFailedStatementLeavesRowsAndFilesAsTheyWere) {
    const auto captures = m_temp.path() / "data" / "captures";
    // Sorted because a directory is read in no fixed order. The full list of names also reveals
    // temporary files left behind, which a check of one path would miss.
    const auto files_in_captures = [&] {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(captures))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    };

    // A delete that fails keeps the file its row points at.
    const CaptureRecord kept = create("[1]");
    // A trigger is stored in the database file, so it also acts on the connections that the
    // history opens later. ABORT undoes the statement and makes it fail with the given text.
    sql("CREATE TRIGGER refuse_delete BEFORE DELETE ON captures BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(db::testing::error_of(history::delete_capture_record(kept.id, m_folders)), "Delete failed: refused");
    EXPECT_TRUE(std::filesystem::exists(kept.filepath));
    EXPECT_TRUE(history::get_capture(kept.id, m_folders).value_or(std::nullopt).has_value());

    // An update that fails keeps the old pixels under the old annotations, and leaves no new file.
    sql("CREATE TRIGGER refuse_update BEFORE UPDATE ON captures BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // Pixels live in a file and annotations in a row, so one failure could leave them out of step.
    // Here the row is refused, and the file must still hold png_a.
    EXPECT_EQ(db::testing::error_of(
                  history::update_capture(kept.id, {.png_bytes = png_b, .annotations_json = "[2]"}, m_folders)),
              "Failed to update capture: refused");
    EXPECT_EQ(read_text(kept.filepath), std::string(png_a.begin(), png_a.end()));
    EXPECT_EQ(
        history::get_capture(kept.id, m_folders).value_or(std::nullopt).value_or(CaptureRecord{}).annotations_json,
        "[1]");

    // An insert that fails leaves no picture without a row.
    sql("CREATE TRIGGER refuse_insert BEFORE INSERT ON captures BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_EQ(db::testing::error_of(history::create_capture_from_bytes(png_b, 2, 2, std::nullopt, m_folders)),
              "Failed to insert capture: refused");
    // One name covers two failures: neither the refused update nor the refused insert has left a
    // file beside the kept capture.
    EXPECT_EQ(files_in_captures(), std::vector<std::string>{std::filesystem::path(kept.filepath).filename().string()});

    // Once the statements go through, the pixels and the annotations change together.
    sql("DROP TRIGGER refuse_update");
    // The triggers for delete and insert are still in place, but an update sets off neither of
    // them.
    auto updated = history::update_capture(kept.id, {.png_bytes = png_b, .annotations_json = "[2]"}, m_folders);
    ASSERT_TRUE(updated) << updated.error();
    EXPECT_EQ(updated->annotations_json, "[2]");
    EXPECT_EQ(read_text(kept.filepath), std::string(png_b.begin(), png_b.end()));
    // The successful update leaves no temporary file either, just the capture under its old name.
    EXPECT_EQ(files_in_captures(), std::vector<std::string>{std::filesystem::path(kept.filepath).filename().string()});
}

TEST_F(HistoryTest, SyncStateJoinsTheQueue) {
    // The times run down from second 4 to second 1, so the newest-first listing has the same order
    // as the calls here.
    ASSERT_TRUE(history::add_capture_record(imported("plain", "2024-01-01T00:00:04Z"), m_folders));
    CaptureRecord uploaded = imported("uploaded", "2024-01-01T00:00:03Z");
    uploaded.uploaded_media_id = "m-1";
    ASSERT_TRUE(history::add_capture_record(uploaded, m_folders));
    // The record is reused with a new id and time, and so keeps the media id "m-1". That makes it
    // a capture that was uploaded once and is queued again later.
    uploaded.id = "uploaded-then-failed";
    uploaded.created_at = "2024-01-01T00:00:02Z";
    ASSERT_TRUE(history::add_capture_record(uploaded, m_folders));
    ASSERT_TRUE(history::add_capture_record(imported("queued", "2024-01-01T00:00:01Z"), m_folders));

    // Before the queue's table exists every capture is simply local or synced.
    auto fresh = history::get_captures_with_sync(std::nullopt, m_folders);
    ASSERT_TRUE(fresh) << fresh.error();
    ASSERT_EQ(fresh->size(), 4u);
    EXPECT_EQ((*fresh)[0].sync_status, "local");
    EXPECT_EQ((*fresh)[1].sync_status, "synced");

    ASSERT_TRUE(upload_queue::queue_upload("queued", "/q.png", "q.png", m_folders));
    ASSERT_TRUE(upload_queue::queue_upload("uploaded-then-failed", "/u.png", "u.png", m_folders));
    ASSERT_TRUE(upload_queue::mark_upload_failed("uploaded-then-failed", "HTTP 500", m_folders));

    auto listed = history::get_captures_with_sync(std::nullopt, m_folders);
    ASSERT_TRUE(listed) << listed.error();
    struct Expected {
        const char* id;
        const char* status;
        std::optional<std::string> error;
    };
    // A queue entry outweighs the media id: uploaded-then-failed still has "m-1" but reads as
    // failed, with the queue's error. Without an entry the media id decides between synced and
    // local.
    const std::vector<Expected> expected{{"plain", "local", std::nullopt},
                                         {"uploaded", "synced", std::nullopt},
                                         {"uploaded-then-failed", "failed", "HTTP 500"},
                                         {"queued", "pending", std::nullopt}};
    ASSERT_EQ(listed->size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ((*listed)[i].record.id, expected[i].id);
        EXPECT_EQ((*listed)[i].sync_status, expected[i].status) << expected[i].id;
        EXPECT_EQ((*listed)[i].sync_error, expected[i].error) << expected[i].id;
    }
    // The limit counts captures here too: two of the four are listed.
    EXPECT_EQ(history::get_captures_with_sync(2, m_folders).value_or(std::vector<history::CaptureWithSync>{}).size(),
              2u);
}

TEST_F(HistoryTest, FailuresCarryTheirPrefixes) {
    // A row that does not fit the record: a width beyond the unsigned 32-bit range.
    ASSERT_TRUE(history::get_db(m_folders));
    // 4294967296 is one more than the largest unsigned 32-bit value. SQLite stores integers of up
    // to 64 bits, so the insert succeeds and the failure comes when the row is read.
    sql("INSERT INTO captures (id, filepath, width, height) VALUES ('wide', '/w.png', 4294967296, 1)");
    auto read = history::get_capture("wide", m_folders);
    ASSERT_FALSE(read);
    // The index counts from 0: id, filepath, thumbnail_path, then width at 3.
    EXPECT_EQ(read.error(), "Row read failed: Integer 4294967296 out of range at index 3");
    // One unreadable row fails the whole listing with the same text; it is not skipped.
    EXPECT_EQ(db::testing::error_of(history::get_captures_with_sync(std::nullopt, m_folders)), read.error());

    // The queue's table exists but cannot be read as the listing expects.
    sql("DELETE FROM captures");
    sql("CREATE TABLE pending_uploads (id TEXT)");
    // SQLite resolves column names when it prepares a statement, so this fails even though no
    // capture is left to list.
    auto listed = history::get_captures_with_sync(std::nullopt, m_folders);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error(), "Prepare failed: no such column: status");

    // The data folder's own errors come through unchanged.
    db::Folders broken{.data_dir =
                           [] {
                               return std::expected<std::filesystem::path, std::string>(
                                   std::unexpected("Could not determine data directory"));
                           },
                       .captures_dir =
                           [] {
                               return std::expected<std::filesystem::path, std::string>(
                                   std::unexpected("Failed to create captures dir: denied"));
                           }};
    EXPECT_EQ(db::testing::error_of(history::get_capture("x", broken)), "Could not determine data directory");
    // Both folders fail here, and the captures folder's error is the one returned: creating a
    // capture asks for that folder first.
    EXPECT_EQ(db::testing::error_of(history::create_capture_from_bytes(png_a, 1, 1, std::nullopt, broken)),
              "Failed to create captures dir: denied");
}

TEST_F(HistoryTest, ADamagedDatabaseIsKeptAsideAndTheHistoryComesBackFromTheCaptureFiles) {
    // A real picture is needed, because the rebuilt rows take their width and height from the
    // files.
    const auto picture = files::read_whole_file(std::filesystem::path(QV_SCAN_FIXTURES) / "a.PNG");  // 3 x 2
    ASSERT_TRUE(picture);
    auto first = history::create_capture_from_bytes(*picture, 3, 2, "[1]", m_folders);
    auto second = history::create_capture_from_bytes(*picture, 3, 2, std::nullopt, m_folders);
    ASSERT_TRUE(first && second);
    const auto data = m_temp.path() / "data";
    const std::string damage = "not a database, and never was one";
    // Overwriting the file is possible here because every operation has closed its connection
    // before returning.
    ASSERT_TRUE(files::write_whole_file(data / "captures.db", std::vector<std::uint8_t>(damage.begin(), damage.end())));
    // SQLite looks for a rollback journal under exactly this name, so one left behind would be
    // taken to belong to the new database.
    ASSERT_TRUE(files::write_whole_file(data / "captures.db-journal", png_a));
    // Files that are not captures of the history stay out of it.
    ASSERT_TRUE(files::write_whole_file(data / "captures" / "quorvix-not-an-id.png", *picture));
    // The name starts like the first capture's file but goes on after ".png". Counting it would
    // bring the same id into the history twice.
    ASSERT_TRUE(
        files::write_whole_file(data / "captures" / ("quorvix-" + first->id + ".png.new-0123456789abcdef"), *picture));

    std::vector<std::filesystem::path> told;
    // The listener holds a reference to a local vector, so it is cleared below before the test can
    // return. No ASSERT stands between the two calls, as an early return would leave the reference
    // dangling.
    db::set_damage_listener([&](const std::filesystem::path& kept) { told.push_back(kept); });
    auto recent = history::get_recent_captures(std::nullopt, m_folders);
    auto again = history::get_captures_with_sync(std::nullopt, m_folders);
    db::set_damage_listener(nullptr);

    ASSERT_TRUE(recent) << recent.error();
    ASSERT_TRUE(again) << again.error();
    auto ids = ids_of(*recent);
    // Both lists are sorted before comparing, since the ids are random and rows with equal times
    // have no order to rely on.
    std::sort(ids.begin(), ids.end());
    auto expected_ids = std::vector<std::string>{first->id, second->id};
    std::sort(expected_ids.begin(), expected_ids.end());
    EXPECT_EQ(ids, expected_ids);
    EXPECT_EQ(again->size(), 2u) << "the history is rebuilt once, not once per opening";
    for (const auto& record : *recent) {
        EXPECT_EQ(record.filepath, (data / "captures" / ("quorvix-" + record.id + ".png")).string());
        EXPECT_EQ(record.width, 3u);
        EXPECT_EQ(record.height, 2u);
        EXPECT_TRUE(std::regex_match(record.created_at, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)")))
            << record.created_at;
        // The first capture had "[1]". Annotations were kept in the database alone, so a rebuild
        // from the files cannot bring them back.
        EXPECT_EQ(record.annotations_json, std::nullopt);
    }

    // The user is told once, and the damaged file is kept under a name with the time. Its journal
    // never reaches the fresh database.
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].parent_path(), data);
    EXPECT_TRUE(std::regex_match(told[0].filename().string(), std::regex(R"(captures\.db\.damaged-\d{13})")))
        << told[0];
    // The damaged file is moved aside with its content unchanged.
    EXPECT_EQ(read_text(told[0]), damage);
    EXPECT_FALSE(std::filesystem::exists(data / "captures.db-journal"));
}

TEST_F(HistoryTest, AFailedWriteOfTheCaptureFileIsReported) {
    const CaptureRecord record = create();
    std::filesystem::remove(record.filepath);
    // A folder now has the capture's name, and a file cannot take its place, so the write fails
    // while the row is still intact.
    std::filesystem::create_directory(record.filepath);
    auto updated = history::update_capture(record.id, CaptureUpdate{.png_bytes = png_b}, m_folders);
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error(), "Failed to write capture: Is a directory");
}

TEST_F(HistoryTest, AWriterWaitsForAnotherConnectionsLockAndLosesNothing) {
    // Creates the table, which the raw insert below needs; the connection it returns is closed at
    // once.
    ASSERT_TRUE(history::get_db(m_folders));
    auto holder = db::Connection::open(m_temp.path() / "data" / "captures.db");
    ASSERT_TRUE(holder);
    // IMMEDIATE takes the write lock at once instead of at the first write, so other writers are
    // held off from here until the commit.
    ASSERT_TRUE(holder->execute("BEGIN IMMEDIATE"));
    ASSERT_TRUE(holder->execute("INSERT INTO captures (id, filepath, width, height) VALUES ('held', '/h.png', 1, 1)"));

    // Until the join, only this thread uses the holder's connection. The add below has to wait for
    // the commit and must not report a locked database.
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        (void)holder->execute("COMMIT");
    });
    const auto start = std::chrono::steady_clock::now();
    auto added = history::add_capture_record(imported("waiting", "2024-01-01T00:00:00Z"), m_folders);
    const auto waited = std::chrono::steady_clock::now() - start;
    release.join();

    ASSERT_TRUE(added) << added.error();
    // Less than the 300 ms of the sleep, because the other thread may already be sleeping when the
    // clock is read here.
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    auto recent = history::get_recent_captures(std::nullopt, m_folders);
    ASSERT_TRUE(recent);
    // The held row and the waiting row are both there, so neither writer lost its insert.
    EXPECT_EQ(recent->size(), 2u);

    // Two writers at once: every row arrives.
    auto writer = [&](const std::string& prefix) {
        // The prefix keeps the ids of the two threads apart, so an insert can fail only over the
        // lock and not over a duplicate id.
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(
                history::add_capture_record(imported(prefix + std::to_string(i), "2024-01-02T00:00:00Z"), m_folders));
    };
    std::thread first(writer, "a");
    std::thread second(writer, "b");
    first.join();
    second.join();
    // Two rows from before plus 40 from each writer make 82. The limit of 1000 is needed because
    // the default would stop at 20.
    EXPECT_EQ(history::get_recent_captures(1000, m_folders).value_or(std::vector<CaptureRecord>{}).size(), 82u);
}

}  // namespace
