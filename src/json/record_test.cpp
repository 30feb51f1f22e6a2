/*
 * Exercises RecordReader through a small record that uses each kind of read, including a nested
 * object. Text is parsed, read field by field and finished into either a record or an error, which
 * the tests then compare. The order of the reads decides which of several faults is reported.
 */
#include "json/record.h"

#include <gtest/gtest.h>

#include "json/parser.h"

namespace {

struct Sample {
    std::string name;
    bool flag = false;
    std::uint32_t size = 0;
    std::optional<std::string> note;
    std::optional<std::uint32_t> limit;
    std::string inner;
};

// A syntax error is returned as the parser worded it. Otherwise `value` owns the tree that both
// readers refer to, so it has to stay in scope until finish() has run.
std::expected<Sample, std::string> read_sample(std::string_view text) {
    auto value = json::parse(text);
    if (!value) return std::unexpected(value.error());
    json::RecordReader r(*value, "Sample");
    Sample s;
    s.name = r.string("name");
    s.flag = r.boolean("flag");
    s.size = r.u32("size");
    s.note = r.optional_string("note");
    s.limit = r.optional_u32("limit");
    // Null when the member is missing or not an object, or when an earlier read failed; in each
    // case `r` already holds the error.
    if (const json::Value* nested = r.object("nested")) {
        json::RecordReader n(*nested, "nested");
        s.inner = n.string("inner");
        // Has to follow the reads on `n`, because it copies the error `n` holds at that moment.
        r.take_error(n);
    }
    return r.finish(std::move(s));
}

TEST(JsonRecord, ReadsKnownMembersAndIgnoresTheRest) {
    // 4294967295 is the largest size accepted. `note` is null and `limit` is absent, and both must
    // read as empty.
    auto s = read_sample(R"({"extra": [1], "name": "n", "flag": true, "size": 4294967295,
                             "note": null, "nested": {"inner": "i", "more": 1}})");
    ASSERT_TRUE(s.has_value()) << s.error();
    EXPECT_EQ(s->name, "n");
    EXPECT_TRUE(s->flag);
    EXPECT_EQ(s->size, 4294967295u);
    EXPECT_FALSE(s->note.has_value());
    EXPECT_FALSE(s->limit.has_value());
    EXPECT_EQ(s->inner, "i");
}

TEST(JsonRecord, ReportsTheFirstFaultClearly) {
    // Leaves out `size`, so it yields the missing-field case as it stands and lets the next rows
    // append one bad size each.
    const std::string base = R"("name": "n", "flag": true, "nested": {"inner": "i"})";
    // Some rows hold two faults to fix the order. With a numeric name and a textual flag, `name`
    // is reported because it is read first; with a bad note or limit, the empty nested object
    // would also fail for lack of `inner`, but it is read later.
    const std::pair<std::string, std::string_view> cases[] = {
        {"[]", "invalid type: sequence, expected struct Sample"},
        {"{" + base + "}", "missing field `size` in Sample"},
        {"{" + base + R"(, "size": -5})", "invalid value: integer `-5`, expected u32 for field `size` in Sample"},
        {"{" + base + R"(, "size": 4294967296})",
         "invalid value: integer `4294967296`, expected u32 for field `size` in Sample"},
        {"{" + base + R"(, "size": 1.5})",
         "invalid type: floating point `1.5`, expected u32 for field `size` in Sample"},
        {"{" + base + R"(, "size": "1"})", "invalid type: string \"1\", expected u32 for field `size` in Sample"},
        {R"({"name": 1, "flag": "yes"})", "invalid type: integer `1`, expected a string for field `name` in Sample"},
        {R"({"name": "n", "flag": true, "size": 1, "note": 5, "nested": {}})",
         "invalid type: integer `5`, expected a string for field `note` in Sample"},
        {R"({"name": "n", "flag": true, "size": 1, "limit": -1, "nested": {}})",
         "invalid value: integer `-1`, expected u32 for field `limit` in Sample"},
        {R"({"name": "n", "flag": true, "size": 1, "nested": {}})", "missing field `inner` in nested"},
        {R"({"name": "n", "flag": true, "size": 1, "nested": null})",
         "invalid type: null, expected a map for field `nested` in Sample"},
    };
    for (const auto& [text, error] : cases) {
        auto s = read_sample(text);
        ASSERT_FALSE(s.has_value()) << text;
        EXPECT_EQ(s.error(), error) << text;
    }
}

}  // namespace
