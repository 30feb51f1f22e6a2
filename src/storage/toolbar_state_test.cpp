/*
 * Saves, damages and reads the toolbar state inside temporary home folders, to show that a saved
 * state comes back unchanged and that unusable content gives an empty result rather than an error.
 * The file tests run the real save and read functions, while the last test hands parsed JSON
 * straight to the conversion.
 */
#include "storage/toolbar_state.h"

#include <gtest/gtest.h>

#include <fstream>

#include "json/json.h"
#include "storage/test_home.h"

namespace {

using storage::testing::TempHome;

void write(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

TEST(ToolbarState, WhatIsSavedIsReadBackFromAFileOfItsOwn) {
    TempHome home;
    // The outer result reports errors and the inner optional absence, so a fresh home must be a
    // success without a value.
    auto nothing = storage::read_toolbar_state();
    ASSERT_TRUE(nothing);
    EXPECT_FALSE(nothing->has_value());

    ASSERT_TRUE(storage::save_toolbar_state({.x = 1532.5, .y = -40, .collapsed = true}));
    // The exact text is compared, so key order counts and -40 must appear as -40.0.
    EXPECT_EQ(TempHome::read_file(home.app_dir() / "toolbar-state.json"), R"({"x":1532.5,"y":-40.0,"collapsed":true})");
    auto read = storage::read_toolbar_state();
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ((*read)->x, 1532.5);
    EXPECT_EQ((*read)->y, -40);
    EXPECT_TRUE((*read)->collapsed);
    EXPECT_FALSE(std::filesystem::exists(home.app_dir() / "settings.json")) << "the settings file is not touched";
}

TEST(ToolbarState, AFileThatHoldsNoStateCostsOnlyThePlace) {
    // The last record has the right shape, but 1e999 is beyond the range of a double.
    const char* files[] = {
        "",
        "not json",
        "[1,2]",
        R"({"x":1,"y":2})",
        R"({"x":"1","y":2,"collapsed":false})",
        R"({"x":1,"y":2,"collapsed":"no"})",
        R"({"x":1e999,"y":2,"collapsed":false})",
    };
    for (const char* text : files) {
        TempHome home;
        write(home.app_dir() / "toolbar-state.json", text);
        auto read = storage::read_toolbar_state();
        ASSERT_TRUE(read) << text;
        EXPECT_FALSE(read->has_value()) << text;
    }
}

TEST(ToolbarState, ARecordFromAPageIsCheckedFieldByField) {
    EXPECT_TRUE(storage::toolbar_state_from_json(*json::parse(R"({"x":0,"y":12.5,"collapsed":false})")));
    EXPECT_FALSE(storage::toolbar_state_from_json(*json::parse(R"({"x":0,"collapsed":false})")));
    EXPECT_FALSE(storage::toolbar_state_from_json(*json::parse(R"(null)")));
}

}  // namespace
