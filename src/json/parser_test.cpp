/*
 * Runs text through the JSON parser and compares the outcome exactly: accepted input is written
 * back with json::write and matched against its compact form, refused input is matched against the
 * full error text, position included. The larger groups are tables walked by a loop, with the
 * input streamed into each assertion so a failure names its case. A result in the wrong state ends
 * that test, since ASSERT returns from the function, while a differing text lets the later cases
 * run. The last test builds values directly, without parsing.
 */
#include "json/parser.h"

#include <gtest/gtest.h>

#include "json/writer.h"

namespace {

struct ValidCase {
    std::string_view text;
    std::string_view compact;  // what write() gives back for it
};

TEST(JsonParse, AcceptsValidDocumentsAndWritesThemBackCompactly) {
    // Several rows are normalised rather than echoed. "-0" is read as an integer, so its sign is
    // lost, while 9223372036854775808 is one above INT64_MAX, becomes a double and is written with
    // ".0". 1e-400 is too small for a double and is accepted as zero, unlike 1e999, which is
    // refused as out of range. Both members of a repeated key are written back.
    const ValidCase cases[] = {
        {"null", "null"},
        {" true ", "true"},
        {"\t\r\nfalse\n", "false"},
        {"0", "0"},
        {"-0", "0"},
        {"42", "42"},
        {"-9223372036854775808", "-9223372036854775808"},
        {"9223372036854775808", "9223372036854775808.0"},
        {"1.5", "1.5"},
        {"-0.25e2", "-25.0"},
        {"1E2", "100.0"},
        {"1e-400", "0.0"},
        {R"("")", R"("")"},
        {R"("a\"b\\c\/d")", R"("a\"b\\c/d")"},
        {R"("\b\f\n\r\t")", R"("\b\f\n\r\t")"},
        {R"("\u00e9\u4e2d")", "\"\xC3\xA9\xE4\xB8\xAD\""},
        {R"("\ud83d\ude00")", "\"\xF0\x9F\x98\x80\""},
        {R"("\u0000")", R"("\u0000")"},
        {"\"\xF0\x9F\x98\x80 caf\xC3\xA9\"", "\"\xF0\x9F\x98\x80 caf\xC3\xA9\""},
        {"[]", "[]"},
        {"[ 1 , [ ] , { } ]", "[1,[],{}]"},
        {R"({ "b" : 1 , "a" : [true, null] })", R"({"b":1,"a":[true,null]})"},
        {R"({"a":1,"a":2})", R"({"a":1,"a":2})"},
    };
    for (const auto& c : cases) {
        auto value = json::parse(c.text);
        // The streamed operands are evaluated only when the assertion fails, so error() is not
        // called on a result that holds a value.
        ASSERT_TRUE(value.has_value()) << c.text << ": " << value.error();
        EXPECT_EQ(json::write(*value), c.compact) << c.text;
    }
}

// Shared by the tables for parse and split_object; the error is compared whole, so rewording a
// message or moving its column breaks a row.
struct InvalidCase {
    std::string_view text;
    std::string_view error;
};

TEST(JsonParse, RefusesInvalidDocumentsSayingWhatAndWhere) {
    // The column depends on the kind of fault. Input that stops inside a number, string or list is
    // reported one past its last byte, so "1." gives column 3, but a cut-off literal such as "nul"
    // is reported at its start. A bad hex digit is reported where it stands (the G in column 6),
    // whereas a lone surrogate points back to the backslash that begins its escape, column 2.
    const InvalidCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"   ", "EOF while parsing a value at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 1"},
        {"nothing", "expected value at line 1 column 1"},
        {"True", "expected value at line 1 column 1"},
        {"1 2", "trailing characters at line 1 column 3"},
        {"{} x", "trailing characters at line 1 column 4"},
        {"01", "invalid number: leading zero at line 1 column 2"},
        {"-01", "invalid number: leading zero at line 1 column 3"},
        {"-", "EOF while parsing a number at line 1 column 2"},
        {"1.", "EOF while parsing a number at line 1 column 3"},
        {"1.e5", "invalid number at line 1 column 3"},
        {".5", "expected value at line 1 column 1"},
        {"+1", "expected value at line 1 column 1"},
        {"1e", "EOF while parsing a number at line 1 column 3"},
        {"1e999", "number out of range at line 1 column 1"},
        {"\"abc", "EOF while parsing a string at line 1 column 5"},
        {"\"a\tb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
        {R"("\x")", "invalid escape at line 1 column 3"},
        {R"("\u12G4")", "invalid escape at line 1 column 6"},
        {R"("\ud83d")", "lone leading surrogate in hex escape at line 1 column 2"},
        {R"("\ud83dx")", "lone leading surrogate in hex escape at line 1 column 2"},
        {R"("\ud83d\u0041")", "lone leading surrogate in hex escape at line 1 column 2"},
        {R"("\ude00")", "lone trailing surrogate in hex escape at line 1 column 2"},
        {"\"\xC3\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"\xC0\xAF\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"\xED\xA0\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\"\xF4\x90\x80\x80\"", "invalid UTF-8 in string at line 1 column 2"},
        {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1", "EOF while parsing a list at line 1 column 3"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{a:1}", "key must be a string at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 7"},
        {"{\n  \"a\": 1\n  \"b\": 2\n}", "expected `,` or `}` at line 3 column 3"},
    };
    for (const auto& c : cases) {
        auto value = json::parse(c.text);
        ASSERT_FALSE(value.has_value()) << c.text;
        EXPECT_EQ(value.error(), c.error) << c.text;
    }
}

TEST(JsonParse, RefusesNestingDeeperThanTheLimitInsteadOfOverflowingTheStack) {
    // The 513th opening bracket is the one refused, so 512 levels are accepted and the closing
    // half of this text is never reached.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    auto value = json::parse(deep);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error(), "recursion limit exceeded at line 1 column 513");

    const std::string fine = std::string(500, '[') + std::string(500, ']');
    EXPECT_TRUE(json::parse(fine).has_value());
}

TEST(JsonParse, DuplicateKeysAreKeptOrRefusedOnRequest) {
    const std::string_view text = "{\n  \"a\": 1,\n  \"b\": {\"x\": 1, \"x\": 2},\n  \"a\": 3\n}";
    auto allowed = json::parse(text);
    ASSERT_TRUE(allowed.has_value());
    EXPECT_EQ(allowed->find("a")->as_int64(), 3) << "the last member of a name wins";
    EXPECT_EQ(allowed->find("b")->find("x")->as_int64(), 2);

    auto refused = json::parse(text, json::DuplicateKeys::Reject);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "duplicate key `x` at line 3 column 17");

    auto top = json::parse("{\"a\":1,\n\"a\":2}", json::DuplicateKeys::Reject);
    ASSERT_FALSE(top.has_value());
    EXPECT_EQ(top.error(), "duplicate key `a` at line 2 column 1");
}

TEST(JsonParse, NumbersKeepExactIntegersAndFallBackToDoubles) {
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so an exact match proves the
    // digits did not pass through floating point. 1.0 and 2e0 are whole numbers but stay doubles,
    // because a fraction or exponent in the text decides the kind.
    auto big = json::parse("[9007199254740993, 1.0, 2e0, -5]");
    ASSERT_TRUE(big.has_value());
    const auto& items = big->as_array();
    EXPECT_TRUE(items[0].is_integer());
    EXPECT_EQ(items[0].as_int64(), 9007199254740993);
    EXPECT_FALSE(items[1].is_integer());
    EXPECT_TRUE(items[1].is_number());
    EXPECT_DOUBLE_EQ(items[2].as_double(), 2.0);
    EXPECT_EQ(items[3].as_int64(), -5);
}

TEST(JsonParse, ParseWithinCountsPositionsFromTheWholeDocument) {
    const std::string_view document = "{\"a\": 1,\n \"b\": [1, x]}";
    const std::string_view member = document.substr(15, 6);
    ASSERT_EQ(member, "[1, x]");
    auto value = json::parse_within(document, member);
    ASSERT_FALSE(value.has_value());
    EXPECT_EQ(value.error(), "expected value at line 2 column 11");
}

TEST(JsonSplitObject, GivesMembersInOrderWithTheirValidatedText) {
    auto members = json::split_object(R"( {"data": [1, 2 ,3], "name" : "x\"y", "n": null} )");
    ASSERT_TRUE(members.has_value()) << members.error();
    ASSERT_EQ(members->size(), 3u);
    EXPECT_EQ((*members)[0].key, "data");
    // Raw values keep the inner spacing of the source, and a string keeps its quotes and escapes,
    // so a caller still has to decode them.
    EXPECT_EQ((*members)[0].value, "[1, 2 ,3]");
    EXPECT_EQ((*members)[1].value, R"("x\"y")");
    EXPECT_EQ((*members)[2].value, "null");
    // Compares addresses: the result points into the vector itself, so it is valid only while
    // `members` is alive and unchanged.
    EXPECT_EQ(json::find_member(*members, "name"), &(*members)[1]);
    EXPECT_EQ(json::find_member(*members, "missing"), nullptr);
}

TEST(JsonSplitObject, RefusesWhatIsNotOneValidObject) {
    // Covers valid JSON of another kind, reported at the value's first byte after leading
    // whitespace, and faults inside a member, whose columns count from the start of the whole text
    // and not of the member.
    const InvalidCase cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"[1]", "invalid type: sequence, expected a map at line 1 column 1"},
        {" \"s\"", "invalid type: string \"s\", expected a map at line 1 column 2"},
        {"5", "invalid type: integer `5`, expected a map at line 1 column 1"},
        {"{\"a\": [1, 2,]}", "trailing comma at line 1 column 13"},
        {"{\"a\": 01}", "invalid number: leading zero at line 1 column 8"},
        {"{\"a\": 1} {}", "trailing characters at line 1 column 10"},
        {"{\"a\": [1 2]}", "expected `,` or `]` at line 1 column 10"},
    };
    for (const auto& c : cases) {
        auto members = json::split_object(c.text);
        ASSERT_FALSE(members.has_value()) << c.text;
        EXPECT_EQ(members.error(), c.error) << c.text;
    }
}

TEST(JsonValue, AccessorsOfTheWrongKindAnswerEmptyValuesInsteadOfThrowing) {
    // The const matters: on a mutable Value, as_array() and as_object() pick the overloads that
    // replace the content with an empty container instead of answering an empty one.
    const json::Value number(7);
    EXPECT_EQ(number.as_string(), "");
    EXPECT_TRUE(number.as_array().empty());
    EXPECT_TRUE(number.as_object().empty());
    EXPECT_FALSE(number.as_bool());
    EXPECT_EQ(number.find("x"), nullptr);
    // 1e300 is far beyond int64, so the conversion clamps. The next line's unsigned maximum does
    // not fit either and is stored as a double when constructed, which is why it is not an
    // integer.
    EXPECT_EQ(json::Value(1e300).as_int64(), INT64_MAX);
    EXPECT_EQ(json::Value(std::uint64_t{18446744073709551615u}).is_integer(), false);
}

}  // namespace
