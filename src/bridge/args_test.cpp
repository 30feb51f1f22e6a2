/*
 * Sends calls through a command table to handlers that read their arguments with Args and echo
 * what they decoded, then compares each reply as exact text. A handler returns finished JSON on
 * success and plain text on failure; dispatch passes the first on and wraps the second as a JSON
 * string. One test runs many calls against a shared set of echo commands, the other covers a
 * handler that throws. Because replies are compared whole, a change to the wording, position or
 * escaping of an error shows up here.
 */
#include "bridge/args.h"

#include <gtest/gtest.h>

#include "bridge/command_table.h"
#include "json/writer.h"

namespace {

using bridge::Args;
using bridge::BodyKind;
using Result = std::expected<std::string, std::string>;

// Turns the optional inside a successful read into JSON: the value, or a default json::Value,
// which is written as null. The test is on presence, not on the value, so an optional bool holding
// false gives false and not null.
json::Value optional_json(const auto& value) {
    return value ? json::Value(*value) : json::Value();
}

// Commands with the argument shapes of the real ones, answering what they decoded.
bridge::CommandTable echo_table() {
    bridge::CommandTable table;
    // This handler never reads an argument. Since the body is split on the first read, an empty
    // body, broken JSON or raw bytes cannot make it fail.
    table.add("capture_fullscreen", [](const Args&) -> Result { return std::string("\"ran\""); });
    table.add("capture_region", [](const Args& args) -> Result {
        json::Value::Array decoded;
        // The order of this list decides which error the page sees, because the loop returns at
        // the first failed read. With {"x":-1,"width":3} both y and height are missing too, but
        // the reply is about x.
        for (const char* key : {"x", "y", "width", "height"}) {
            auto n = args.u32(key);
            if (!n) return std::unexpected(n.error());
            decoded.emplace_back(*n);
        }
        return json::write(decoded);
    });
    table.add("get_recent_captures", [](const Args& args) -> Result {
        // Two layers come back here: the outer one says whether the read failed, the inner one
        // whether a limit was given. A value such as -20 takes the error return; a missing or null
        // limit goes on and is written as null.
        auto limit = args.optional_u32("limit");
        if (!limit) return std::unexpected(limit.error());
        return json::write(optional_json(*limit));
    });
    table.add("copy_image_to_clipboard", [](const Args& args) -> Result {
        auto png = args.bytes("pngBytes");
        if (!png) return std::unexpected(png.error());
        return std::to_string(png->size());
    });
    table.add("update_capture", [](const Args& args) -> Result {
        auto id = args.string("id");
        if (!id) return std::unexpected(id.error());
        auto png = args.optional_bytes("pngBytes");
        if (!png) return std::unexpected(png.error());
        auto annotations = args.optional_string("annotationsJson");
        if (!annotations) return std::unexpected(annotations.error());
        auto media = args.optional_string("uploadedMediaId");
        if (!media) return std::unexpected(media.error());
        // Members are written in the order they are listed, which the exact comparison relies on.
        // The byte array is reduced to its length, so [1,2,3] becomes 3, and both branches of its
        // choice are json::Value so that an absent one can be null.
        return json::write(json::Value::Object{
            {"id", *id},
            {"pngBytes", *png ? json::Value((*png)->size()) : json::Value()},
            {"annotationsJson", optional_json(*annotations)},
            {"uploadedMediaId", optional_json(*media)},
        });
    });
    table.add("set_flag", [](const Args& args) -> Result {
        auto flag = args.boolean("flag");
        // This tests whether the read succeeded, not the flag itself: {"flag":false} passes here
        // and is answered as false.
        if (!flag) return std::unexpected(flag.error());
        auto other = args.optional_boolean("other");
        if (!other) return std::unexpected(other.error());
        return json::write(json::Value::Array{*flag, optional_json(*other)});
    });
    table.add("set_multi_pending", [](const Args& args) -> Result {
        auto images = args.byte_arrays("images");
        if (!images) return std::unexpected(images.error());
        json::Value::Array sizes;
        // One size per inner array, empty ones included, so [[1,2],[],[3]] answers [2,0,1] and
        // shows that order and grouping survived decoding.
        for (const auto& image : *images) sizes.emplace_back(image.size());
        return json::write(sizes);
    });
    table.add("get_capture", [](const Args& args) -> Result {
        auto id = args.string("id");
        if (!id) return std::unexpected(id.error());
        // Fails on purpose once the id is decoded, with text that lacks the "invalid args" prefix,
        // since Args did not produce it. The id x"y loses its escape when read and gains it again
        // when the error is written as a JSON string.
        return std::unexpected("Capture " + *id + " not found");
    });
    return table;
}

// One call and its exact answer. The reply is JSON text in both outcomes, so an expected error
// includes its outer quotes and the backslashes before inner ones. The views point at string
// literals, which outlive the table.
struct Case {
    std::string_view command;
    std::string_view body;
    BodyKind kind;
    bool ok;
    std::string_view reply;
};

constexpr BodyKind J = BodyKind::Json;
constexpr BodyKind B = BodyKind::Binary;

TEST(BridgeDispatch, DecodesArgumentsByTheRulesAndAnswersExactly) {
    const Case cases[] = {
        // Names are looked up exactly.
        {"no_such_command", "{}", J, false, R"("Command no_such_command not found")"},
        {"Capture_Region", "{}", J, false, R"("Command Capture_Region not found")"},
        // u32: 0 to 4294967295, nothing else.
        {"capture_region", R"({"x":1,"y":2,"width":3,"height":4})", J, true, "[1,2,3,4]"},
        {"capture_region", R"({"x":0,"y":0,"width":4294967295,"height":1})", J, true, "[0,0,4294967295,1]"},
        {"capture_region", R"({"x":-5,"y":2,"width":3,"height":4})", J, false,
         R"("invalid args `x` for command `capture_region`: invalid value: integer `-5`, expected u32 at line 1 column 6")"},
        {"capture_region", R"({"x":1.5,"y":2,"width":3,"height":4})", J, false,
         R"("invalid args `x` for command `capture_region`: invalid type: floating point `1.5`, expected u32 at line 1 column 6")"},
        {"capture_region", R"({"x":1,"y":2,"width":4294967296,"height":4})", J, false,
         R"("invalid args `width` for command `capture_region`: invalid value: integer `4294967296`, expected u32 at line 1 column 22")"},
        {"capture_region", R"({"x":"1","y":2,"width":3,"height":4})", J, false,
         R"("invalid args `x` for command `capture_region`: invalid type: string \"1\", expected u32 at line 1 column 6")"},
        {"capture_region", R"({"x":null,"y":2,"width":3,"height":4})", J, false,
         R"("invalid args `x` for command `capture_region`: invalid type: null, expected u32 at line 1 column 6")"},
        // A missing required key; the first failure in argument order is the one reported.
        {"capture_region", R"({"x":1,"width":3,"height":4})", J, false,
         R"("invalid args `y` for command `capture_region`: command capture_region missing required key y")"},
        {"capture_region", R"({"x":-1,"width":3})", J, false,
         R"("invalid args `x` for command `capture_region`: invalid value: integer `-1`, expected u32 at line 1 column 6")"},
        // Extra members are ignored; of a key given twice the last counts.
        {"capture_region", R"({"x":1,"y":2,"width":3,"height":4,"z":[true]})", J, true, "[1,2,3,4]"},
        {"capture_region", R"({"x":1,"x":7,"y":2,"width":3,"height":4})", J, true, "[7,2,3,4]"},
        // A body that is not one JSON object fails for the first argument read.
        {"capture_region", "[1,2,3,4]", J, false,
         R"("invalid args `x` for command `capture_region`: invalid type: sequence, expected a map at line 1 column 1")"},
        {"capture_region", "", J, false,
         R"("invalid args `x` for command `capture_region`: EOF while parsing a value at line 1 column 1")"},
        {"capture_region", R"({"x":1,)", J, false,
         R"("invalid args `x` for command `capture_region`: EOF while parsing an object at line 1 column 8")"},
        {"capture_region", R"({"x":1} {})", J, false,
         R"("invalid args `x` for command `capture_region`: trailing characters at line 1 column 9")"},
        // A raw binary body fails every keyed read; commands without arguments run anyway.
        {"capture_region", "\x89PNG", B, false,
         R"("invalid args `x` for command `capture_region`: command capture_region expected a value for key x but the IPC call used a bytes payload")"},
        {"copy_image_to_clipboard", "\x89PNG", B, false,
         R"("invalid args `pngBytes` for command `copy_image_to_clipboard`: command copy_image_to_clipboard expected a value for key pngBytes but the IPC call used a bytes payload")"},
        {"capture_fullscreen", "\x89PNG", B, true, R"("ran")"},
        {"capture_fullscreen", R"({"x": 1})", J, true, R"("ran")"},
        {"capture_fullscreen", "", J, true, R"("ran")"},
        {"capture_fullscreen", "not json at all", J, true, R"("ran")"},
        // Optional: missing and null both mean "not given".
        {"get_recent_captures", "{}", J, true, "null"},
        {"get_recent_captures", R"({"limit":null})", J, true, "null"},
        {"get_recent_captures", R"({"limit": 20})", J, true, "20"},
        {"get_recent_captures", R"({"limit":-20})", J, false,
         R"("invalid args `limit` for command `get_recent_captures`: invalid value: integer `-20`, expected u32 at line 1 column 10")"},
        {"update_capture", R"({"id":"a","uploadedMediaId":"m-1"})", J, true,
         R"({"id":"a","pngBytes":null,"annotationsJson":null,"uploadedMediaId":"m-1"})"},
        {"update_capture", R"({"id":"q\"\u00e9","pngBytes":[1,2,3],"annotationsJson":"[]","uploadedMediaId":null})", J,
         true, "{\"id\":\"q\\\"\xC3\xA9\",\"pngBytes\":3,\"annotationsJson\":\"[]\",\"uploadedMediaId\":null}"},
        {"update_capture", R"({"pngBytes":[1]})", J, false,
         R"("invalid args `id` for command `update_capture`: command update_capture missing required key id")"},
        {"update_capture", R"({"id":5})", J, false,
         R"("invalid args `id` for command `update_capture`: invalid type: integer `5`, expected a string at line 1 column 7")"},
        // Byte arrays: integers 0 to 255, located in the body when refused.
        {"copy_image_to_clipboard", R"({"pngBytes":[]})", J, true, "0"},
        {"copy_image_to_clipboard", R"({"pngBytes":[0, 255, 137]})", J, true, "3"},
        {"update_capture", "{\"id\":\"a\",\n \"pngBytes\":[1,256]}", J, false,
         R"("invalid args `pngBytes` for command `update_capture`: invalid value: integer `256`, expected u8 at line 2 column 16")"},
        {"copy_image_to_clipboard", R"({"pngBytes":"iVBORw0KGgo="})", J, false,
         R"("invalid args `pngBytes` for command `copy_image_to_clipboard`: invalid type: string \"iVBORw0KGgo=\", expected a sequence at line 1 column 13")"},
        {"copy_image_to_clipboard", R"({"pngBytes":null})", J, false,
         R"("invalid args `pngBytes` for command `copy_image_to_clipboard`: invalid type: null, expected a sequence at line 1 column 13")"},
        {"set_multi_pending", R"({"images":[[1,2],[],[3]]})", J, true, "[2,0,1]"},
        {"set_multi_pending", R"({"images":[]})", J, true, "[]"},
        {"set_multi_pending", R"({"images":[[1],[-1]]})", J, false,
         R"("invalid args `images` for command `set_multi_pending`: invalid value: integer `-1`, expected u8 at line 1 column 17")"},
        // Booleans.
        {"set_flag", R"({"flag":true})", J, true, "[true,null]"},
        {"set_flag", R"({"flag":false,"other":true})", J, true, "[false,true]"},
        {"set_flag", R"({"flag":1})", J, false,
         R"("invalid args `flag` for command `set_flag`: invalid type: integer `1`, expected a boolean at line 1 column 9")"},
        // A handler's own error travels unchanged, as a JSON string.
        {"get_capture", R"({"id":"x\"y"})", J, false, R"("Capture x\"y not found")"},
    };
    const bridge::CommandTable table = echo_table();
    for (const Case& c : cases) {
        const bridge::Reply reply = table.dispatch(c.command, c.body, c.kind);
        // EXPECT lets the remaining rows run after a mismatch, and the command and body in the
        // message tell which row failed.
        EXPECT_EQ(reply.ok, c.ok) << c.command << " " << c.body;
        EXPECT_EQ(reply.json, c.reply) << c.command << " " << c.body;
    }
}

// An exception leaving a handler must not escape dispatch, or the call would go unanswered. It
// becomes a failed reply holding the command's name and the exception's what() text, quoted as a
// JSON string.
TEST(BridgeDispatch, AHandlerThatThrowsStillGetsTheCallAnAnswer) {
    bridge::CommandTable table;
    table.add("explode", [](const Args&) -> Result { throw std::runtime_error("out of memory"); });
    const bridge::Reply reply = table.dispatch("explode", "{}", BodyKind::Json);
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, R"("Command explode failed: out of memory")");
}

}  // namespace
