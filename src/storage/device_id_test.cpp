/*
 * Runs the device id code against real files: an id is made when there is none, read back
 * unchanged afterwards, and never replaced when the file is there but cannot be read. Tests that
 * touch files start with their own TempHome and put the state of "device_id" in place before they
 * call get_device_id. Error texts are compared whole, so a changed prefix fails here.
 */
#include "storage/device_id.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <regex>

#include "storage/test_home.h"

namespace {

using storage::testing::TempHome;

TEST(StorageDeviceId, RandomIdsAreLowercaseVersion4Uuids) {
    // The fixed 4 is the version digit. The variant sets the top two bits of its byte to 10, which
    // leaves 8, 9, a or b as that digit.
    const std::regex uuid_v4("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$");
    const std::string first = storage::random_uuid_v4().value();
    const std::string second = storage::random_uuid_v4().value();
    EXPECT_TRUE(std::regex_match(first, uuid_v4)) << first;
    EXPECT_TRUE(std::regex_match(second, uuid_v4)) << second;
    EXPECT_NE(first, second);
}

TEST(StorageDeviceId, IsCreatedOnceAndThenOnlyRead) {
    TempHome home;
    auto first = storage::get_device_id();
    ASSERT_TRUE(first.has_value()) << first.error();
    // 32 hex digits and 4 hyphens.
    EXPECT_EQ(first->size(), 36u);
    EXPECT_EQ(TempHome::read_file(home.app_dir() / "device_id"), *first) << "no newline after the id";
    // The file exists by now, so this call has to take the reading path and find the same id.
    EXPECT_EQ(storage::get_device_id().value(), *first);

    std::filesystem::remove(home.app_dir() / "device_id");
    EXPECT_NE(storage::get_device_id().value(), *first) << "a deleted id is replaced by a new one";
}

TEST(StorageDeviceId, AStoredIdIsReturnedExactlyAsWritten) {
    TempHome home;
    // Trimming would change some of these and a UUID check would refuse them; whether an id is
    // made depends on the file being there, not on its content.
    for (const std::string stored : {"", "abc\n", "  spaced  ", "not-a-uuid"}) {
        TempHome::write_file(home.app_dir() / "device_id", stored);
        EXPECT_EQ(storage::get_device_id().value(), stored);
        EXPECT_EQ(TempHome::read_file(home.app_dir() / "device_id"), stored);
    }
}

TEST(StorageDeviceId, FailuresCarryTheirPrefixes) {
    TempHome home;
    std::filesystem::create_directories(home.app_dir());
    // The link points to itself, so stat fails with ELOOP rather than ENOENT. That must be
    // reported, as only ENOENT means there is no id yet.
    std::filesystem::create_symlink("device_id", home.app_dir() / "device_id");
    EXPECT_EQ(storage::get_device_id().error(), "Failed to read device ID: Too many levels of symbolic links");
    std::filesystem::remove(home.app_dir() / "device_id");

    // A directory passes the existence check, so this error comes from the read that follows.
    std::filesystem::create_directories(home.app_dir() / "device_id");
    EXPECT_EQ(storage::get_device_id().error(), "Failed to read device ID: Is a directory");

    TempHome::write_file(home.root() / "plain-file", "x");
    // No folder can be made below a regular file. The error arises before the id's path is known
    // and is passed on without the device ID prefix.
    setenv("XDG_DATA_HOME", (home.root() / "plain-file").c_str(), 1);
    EXPECT_EQ(storage::get_device_id().error(), "Failed to create data dir: Not a directory");
}

}  // namespace

namespace {

TEST(StorageDeviceIdFiles, WhatIsNotARegularFileOfReasonableSizeIsReportedNotRead) {
    TempHome home;
    const auto file = home.app_dir() / "device_id";
    std::filesystem::create_directories(home.app_dir());
    // A plain open of a FIFO for reading waits for a writer, so a lost file type check could show
    // as a hang here.
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    EXPECT_EQ(storage::get_device_id().error(), "Failed to read device ID: not a regular file");
    std::filesystem::remove(file);
    // Reached through a link, so it is the target's type that counts; reading this device would
    // never come to an end.
    std::filesystem::create_symlink("/dev/zero", file);
    EXPECT_EQ(storage::get_device_id().error(), "Failed to read device ID: not a regular file");
    std::filesystem::remove(file);
    // Twice the 4096 bytes get_device_id allows.
    TempHome::write_file(file, std::string(8192, 'x'));
    EXPECT_EQ(storage::get_device_id().error(), "Failed to read device ID: file too large");
}

}  // namespace
