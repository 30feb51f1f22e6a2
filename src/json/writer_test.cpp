/*
 * Checks the JSON writer by exact text and by reading its output back through the parser. Quoting
 * and the lossy UTF-8 conversion beneath it are tested on single strings, the two output forms on
 * whole values. The round trips compare parsed values, so they hold whatever the layout.
 */
#include "json/writer.h"

#include <gtest/gtest.h>

#include "json/parser.h"
#include "json/utf8.h"

namespace {

TEST(JsonQuote, EscapesWhatJsonAndScriptsNeedAndRepairsBrokenUtf8) {
    // The case of three control characters states its length because it begins with a zero byte,
    // where a plain literal would be cut off. 0x7f is expected unescaped, since JSON requires
    // escapes only below 0x20.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"plain", "\"plain\""},
        {"a\"b\\c", R"("a\"b\\c")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {std::string_view("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"/ \x7f", "\"/ \x7f\""},
        {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
        {"line\xE2\x80\xA8sep\xE2\x80\xA9", R"("line\u2028sep\u2029")"},
        {"bad \xFF byte", "\"bad \xEF\xBF\xBD byte\""},
        {"cut \xE4\xB8", "\"cut \xEF\xBF\xBD\""},
    };
    for (const auto& [text, quoted] : cases) {
        EXPECT_EQ(json::quote(text), quoted) << text;
        auto back = json::parse(json::quote(text));
        ASSERT_TRUE(back.has_value()) << back.error();
        // Repaired text reads back with U+FFFD in it and so cannot equal the input; for broken
        // input the test asks only that the literal parses.
        if (json::is_valid_utf8(text)) {
            EXPECT_EQ(back->as_string(), text);
        }
    }
}

TEST(JsonUtf8, LossyConversionReplacesEachBrokenSequenceOnce) {
    EXPECT_EQ(json::utf8_lossy("ok"), "ok");
    // The literals are split before b because b is a hex digit and would be read as part of the
    // escape.
    EXPECT_EQ(json::utf8_lossy("a\xFF\xFE"
                               "b"),
              "a\xEF\xBF\xBD\xEF\xBF\xBD"
              "b");
    // Three good bytes of a four-byte sequence count as one broken piece. ED A0 80 would encode a
    // surrogate: A0 may not follow ED, so each of its bytes is replaced separately.
    EXPECT_EQ(json::utf8_lossy("\xF0\x9F\x98"), "\xEF\xBF\xBD");
    EXPECT_EQ(json::utf8_lossy("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
}

TEST(JsonWrite, PrettyFormIsTwoSpaceIndentedWithoutFinalNewline) {
    // The names are not in alphabetical order, so the expected texts also pin down that members
    // are written in the order given.
    const json::Value value(json::Value::Object{
        {"save_folder", nullptr},
        {"flag", true},
        {"list", json::Value::Array{1, "two"}},
        {"empty_list", json::Value::Array{}},
        {"empty_map", json::Value::Object{}},
        {"nested", json::Value::Object{{"k", "v"}}},
    });
    EXPECT_EQ(json::write_pretty(value),
              "{\n"
              "  \"save_folder\": null,\n"
              "  \"flag\": true,\n"
              "  \"list\": [\n"
              "    1,\n"
              "    \"two\"\n"
              "  ],\n"
              "  \"empty_list\": [],\n"
              "  \"empty_map\": {},\n"
              "  \"nested\": {\n"
              "    \"k\": \"v\"\n"
              "  }\n"
              "}");
    EXPECT_EQ(json::write(value),
              R"({"save_folder":null,"flag":true,"list":[1,"two"],"empty_list":[],"empty_map":{},"nested":{"k":"v"}})");
}

TEST(JsonWrite, ValuesSurviveARoundTripThroughBothForms) {
    const std::string_view documents[] = {
        R"({"a":[1,-2,3.25,1e+300,"\u2028",{"b":null}],"c":false,"d":"\u00e9"})",
        R"([[[]],{},"",0,-0.5,9223372036854775807])",
    };
    for (const auto text : documents) {
        auto first = json::parse(text);
        ASSERT_TRUE(first.has_value()) << first.error();
        for (const std::string& written : {json::write(*first), json::write_pretty(*first)}) {
            auto again = json::parse(written);
            ASSERT_TRUE(again.has_value()) << written;
            EXPECT_EQ(*again, *first) << written;
        }
    }
}

TEST(JsonWrite, NonFiniteNumbersBecomeNull) {
    EXPECT_EQ(json::write(json::Value(std::numeric_limits<double>::infinity())), "null");
    EXPECT_EQ(json::write(json::Value(std::numeric_limits<double>::quiet_NaN())), "null");
}

}  // namespace
