/*
 * Checks the SQLite wrapper against real database files in a temporary folder: the library
 * version, opening, and the strict column readers.
 */
#include "db/connection.h"

#include <gtest/gtest.h>

#include "db/testing.h"

namespace {

TEST(Connection, LinksAnSqliteRecentEnoughForTheStores) {
    EXPECT_GE(db::library_version_number(), QV_SQLITE_MIN_VERSION);
}

TEST(Connection, OpeningCreatesTheFileAndAMissingFolderIsAnError) {
    db::testing::TempFolder folder;
    auto opened = db::Connection::open(folder.path() / "new.db");
    ASSERT_TRUE(opened) << opened.error();
    ASSERT_TRUE(opened->execute("CREATE TABLE t (x)"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "new.db"));

    auto missing = db::Connection::open(folder.path() / "no" / "such" / "folder.db");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "unable to open database file");
}

TEST(Connection, ColumnReadersRefuseValuesOfTheWrongTypeOrRange) {
    db::testing::TempFolder folder;
    auto connection = db::Connection::open(folder.path() / "t.db");
    ASSERT_TRUE(connection);
    // One row holds the cases for the readers: 4294967295 is the largest value `u32` takes,
    // 4294967296 is one too many, and 1.5 is a real, not an integer.
    auto statement = connection->prepare("SELECT 'text', NULL, 4294967295, 4294967296, -1, 1.5");
    ASSERT_TRUE(statement);
    ASSERT_TRUE(statement->step().value_or(false));

    EXPECT_EQ(statement->text(0).value_or(""), "text");
    EXPECT_FALSE(statement->text(1));
    // An error would give "x" here, so a match with nullopt proves that NULL was read as a value.
    EXPECT_EQ(statement->optional_text(1).value_or("x"), std::nullopt);
    EXPECT_EQ(statement->u32(2).value_or(0), 4294967295u);
    EXPECT_EQ(db::testing::error_of(statement->u32(3)), "Integer 4294967296 out of range at index 3");
    EXPECT_FALSE(statement->u32(4));
    EXPECT_FALSE(statement->u32(5));
    EXPECT_FALSE(statement->text(2));
}

}  // namespace
