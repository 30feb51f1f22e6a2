/*
 * Checks the form and the exact bytes in which a command's result reaches a page. The first two
 * tests build a CommandResult by hand and call write on it: a table of cases covers the choice
 * between raw and JSON, and one long list covers the framing. The fixture then sends calls through
 * a CommandTable, so the same choice is seen behind dispatch, together with failures, which come
 * out as JSON whatever form was accepted.
 */
#include "bridge/command_result.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "bridge/command_table.h"

namespace {

using bridge::BodyKind;
using bridge::Bytes;
using bridge::CommandResult;
using bridge::ReplyForm;
using namespace std::string_literals;

// Gives the form as text, so a failed comparison prints a name a reader can recognise.
const char* form_name(ReplyForm form) {
    switch (form) {
        case ReplyForm::Json:
            return "json";
        case ReplyForm::Bytes:
            return "bytes";
        case ReplyForm::ByteList:
            return "byte list";
    }
    return "?";
}

struct WriteCase {
    const char* what;
    CommandResult result;
    ReplyForm accepted;
    ReplyForm form;
    std::string body;
};

// Going from const char* to std::string to CommandResult takes two user-defined conversions, which
// the language does not chain implicitly, so a row cannot hold a bare literal.
CommandResult json_text(const char* text) {
    return CommandResult(std::string(text));
}

TEST(BridgeCommandResult, IsWrittenInTheAcceptedFormWhenItCanTakeIt) {
    constexpr auto json = ReplyForm::Json;
    constexpr auto raw = ReplyForm::Bytes;
    constexpr auto list = ReplyForm::ByteList;
    const auto bytes = CommandResult::bytes;
    const auto byte_list = CommandResult::byte_list;
    // Expected bodies with a zero byte need the s suffix, since a std::string made from a plain
    // literal ends at its first zero. The raw body of {{1, 2}, {}, {3}} is 19 bytes: the count 3,
    // the lengths 2, 0 and 1 in four bytes each, then 1, 2, 3.
    const WriteCase cases[] = {
        {"bytes taken raw", bytes({1, 2, 255, 0}), raw, raw, "\x01\x02\xff\x00"s},
        {"no bytes taken raw", bytes({}), raw, raw, ""},
        {"bytes as JSON", bytes({1, 2, 255}), json, json, "[1,2,255]"},
        {"bytes where a list was asked for", bytes({7}), list, json, "[7]"},
        {"a null where bytes were asked for", CommandResult::bytes_or_null(std::nullopt), raw, json, "null"},
        {"a present optional", CommandResult::bytes_or_null(Bytes{9}), raw, raw, "\x09"},
        {"a list taken raw", byte_list({{1, 2}, {}, {3}}), list, list,
         "\x03\0\0\0\x02\0\0\0\0\0\0\0\x01\0\0\0\x01\x02\x03"s},
        {"an empty list taken raw", byte_list({}), list, list, "\0\0\0\0"s},
        {"a list as JSON", byte_list({{1, 2}, {}, {3}}), json, json, "[[1,2],[],[3]]"},
        {"an empty list as JSON", byte_list({}), json, json, "[]"},
        {"a list where bytes were asked for", byte_list({{1}}), raw, json, "[[1]]"},
        // Commands that write the JSON text of their bytes themselves.
        {"byte array text taken raw", json_text("[137,80,78,71]"), raw, raw, "\x89PNG"},
        {"empty array text taken raw", json_text("[]"), raw, raw, ""},
        {"list text taken raw", json_text("[[1],[2,3]]"), list, list, "\x02\0\0\0\x01\0\0\0\x02\0\0\0\x01\x02\x03"s},
        {"byte array text as JSON", json_text("[1,2]"), json, json, "[1,2]"},
        {"null text", json_text("null"), raw, json, "null"},
        {"an object", json_text(R"({"id":"x"})"), raw, json, R"({"id":"x"})"},
        {"a number above 255", json_text("[1,256]"), raw, json, "[1,256]"},
        {"a flat array where a list was asked for", json_text("[1]"), list, json, "[1]"},
        {"a list where one array was asked for", json_text("[[1]]"), raw, json, "[[1]]"},
        {"a string", json_text(R"("abc")"), list, json, R"("abc")"},
    };
    for (const auto& c : cases) {
        // write can be called only on an rvalue and may move the value out, so each const case is
        // copied first.
        const bridge::WireBody written = CommandResult(c.result).write(c.accepted);
        EXPECT_EQ(form_name(written.form), std::string(form_name(c.form))) << c.what;
        EXPECT_EQ(written.body, c.body) << c.what;
    }
}

// A length above 65535 needs its third byte, which stays zero for the short lists above. The count
// and two lengths take 12 bytes, so the first array starts at 12 and the second at 70012.
TEST(BridgeCommandResult, ALargeListIsFramedWithLittleEndianLengths) {
    Bytes big(70000);
    // The cast keeps the low byte, so 37 * 7 = 259 is stored as 3. As 7 is odd, the values pass
    // through all 256 bytes before they repeat.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 7);
    const bridge::WireBody written = CommandResult::byte_list({big, {5}}).write(ReplyForm::ByteList);
    ASSERT_EQ(written.form, ReplyForm::ByteList);
    // 70000 is 0x00011170.
    EXPECT_EQ(written.body.substr(0, 12), "\x02\0\0\0\x70\x11\x01\0\x01\0\0\0"s);
    EXPECT_EQ(written.body.substr(12, big.size()), std::string(big.begin(), big.end()));
    EXPECT_EQ(written.body.substr(12 + big.size()), "\x05");
}

class BridgeRawReplies : public ::testing::Test {
protected:
    BridgeRawReplies() {
        m_table.add("png", [](const bridge::Args&) -> std::expected<CommandResult, std::string> {
            return CommandResult::bytes({137, 80, 78, 71});
        });
        // The string converts to a CommandResult through its implicit constructor, which lets this
        // handler be stored as a Handler.
        m_table.add("settings", [](const bridge::Args&) -> std::expected<std::string, std::string> {
            return R"({"show_toolbar_on_start":true})";
        });
        m_table.add("refused", [](const bridge::Args&) -> std::expected<CommandResult, std::string> {
            return std::unexpected("Failed to read file /x: No such file or directory");
        });
        m_table.add("throws", [](const bridge::Args&) -> std::expected<CommandResult, std::string> {
            throw std::runtime_error("out of memory");
        });
    }

    bridge::CommandTable m_table;
};

TEST_F(BridgeRawReplies, FailuresStayJsonStringsWhateverThePageAccepts) {
    const std::pair<const char*, std::string> cases[] = {
        {"refused", R"("Failed to read file /x: No such file or directory")"},
        {"throws", R"("Command throws failed: out of memory")"},
        {"missing", R"("Command missing not found")"},
    };
    // None of these calls reaches write: an error value and an exception both end in failure, and
    // `missing`, which the fixture does not add, is answered before run is called.
    for (const ReplyForm accepted : {ReplyForm::Bytes, ReplyForm::ByteList}) {
        for (const auto& [name, body] : cases) {
            const bridge::WireReply reply = m_table.dispatch(name, "{}", BodyKind::Json, accepted);
            EXPECT_FALSE(reply.ok) << name;
            EXPECT_EQ(reply.form, ReplyForm::Json) << name;
            EXPECT_EQ(reply.body, body) << name;
        }
    }
}

TEST_F(BridgeRawReplies, OnlyAPageThatAcceptsBytesGetsThemRaw) {
    const bridge::WireReply raw = m_table.dispatch("png", "{}", BodyKind::Json, ReplyForm::Bytes);
    EXPECT_TRUE(raw.ok);
    EXPECT_EQ(raw.form, ReplyForm::Bytes);
    EXPECT_EQ(raw.body, "\x89PNG");

    const bridge::Reply json = m_table.dispatch("png", "{}", BodyKind::Json);
    EXPECT_TRUE(json.ok);
    EXPECT_EQ(json.json, "[137,80,78,71]");

    // An object does not decode as a byte array, so the handler's text is passed on unchanged.
    const bridge::WireReply settings = m_table.dispatch("settings", "{}", BodyKind::Json, ReplyForm::Bytes);
    EXPECT_TRUE(settings.ok);
    EXPECT_EQ(settings.form, ReplyForm::Json);
    EXPECT_EQ(settings.body, R"({"show_toolbar_on_start":true})");
}

}  // namespace
