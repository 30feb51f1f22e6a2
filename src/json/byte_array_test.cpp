/*
 * Checks the byte-array encoder and decoders against fixed tables of accepted and refused texts,
 * against each other, and against the general parser. The tables pin the exact wording and column
 * of an error, so rewording a message breaks them. Arrays from random_bytes are turned into text
 * by append_byte_array; that text is either decoded straight back or damaged first and then given
 * to json::parse, split_object and decode_byte_array, whose verdicts are compared.
 */
#include "json/byte_array.h"

#include <gtest/gtest.h>

#include <random>

#include "json/parser.h"
#include "json/value.h"

namespace {

using json::Bytes;

TEST(JsonByteArray, DecodesEveryWellFormedSpelling) {
    // The values sit on both sides of each change in digit count (9 and 10, 99 and 100) and at the
    // upper limit 255. Space, tab, newline and carriage return are accepted around elements and
    // outside the brackets.
    const std::pair<std::string_view, Bytes> cases[] = {
        {"[]", {}},
        {" [ ] ", {}},
        {"[0]", {0}},
        {"[255]", {255}},
        {"[0,9,10,99,100,255]", {0, 9, 10, 99, 100, 255}},
        {"[ 1 ,\n2\t,\r3 ]", {1, 2, 3}},
        {"[137,80,78,71,13,10,26,10]", {137, 80, 78, 71, 13, 10, 26, 10}},
        {"[7]\n", {7}},
    };
    for (const auto& [text, bytes] : cases) {
        auto decoded = json::decode_byte_array(text);
        // The ASSERT leaves the test before a failed result is dereferenced below. The streamed
        // text is evaluated only on failure, so error() is not called on a result that holds a
        // value.
        ASSERT_TRUE(decoded.has_value()) << text << ": " << decoded.error();
        EXPECT_EQ(*decoded, bytes) << text;
    }
}

TEST(JsonByteArray, RefusesWhatIsNotAnArrayOfIntegersFrom0To255) {
    // Columns are the byte offset plus one. A wrong element is reported at its first byte: in
    // "[1,1000]" the number starts at offset 3, so column 4. A structural fault is reported at the
    // byte that breaks the grammar, and a text that ends too early at one past its last byte:
    // "[1,2" has 4 bytes, so column 5.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"", "EOF while parsing a value at line 1 column 1"},
        {"[256]", "invalid value: integer `256`, expected u8 at line 1 column 2"},
        {"[1,1000]", "invalid value: integer `1000`, expected u8 at line 1 column 4"},
        {"[-1]", "invalid value: integer `-1`, expected u8 at line 1 column 2"},
        {"[-0]", "invalid value: integer `0`, expected u8 at line 1 column 2"},
        {"[1.5]", "invalid type: floating point `1.5`, expected u8 at line 1 column 2"},
        {"[1e2]", "invalid type: floating point `100.0`, expected u8 at line 1 column 2"},
        {"[1.0]", "invalid type: floating point `1.0`, expected u8 at line 1 column 2"},
        {"[01]", "invalid number: leading zero at line 1 column 3"},
        {"[\"1\"]", "invalid type: string \"1\", expected u8 at line 1 column 2"},
        {"[null]", "invalid type: null, expected u8 at line 1 column 2"},
        {"[[1]]", "invalid type: sequence, expected u8 at line 1 column 2"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"[1,2", "EOF while parsing a list at line 1 column 5"},
        {"[1,2,", "EOF while parsing a value at line 1 column 6"},
        {"[1] x", "trailing characters at line 1 column 5"},
        {"{\"a\":1}", "invalid type: map, expected a sequence at line 1 column 1"},
        {"\"abc\"", "invalid type: string \"abc\", expected a sequence at line 1 column 1"},
        {"5", "invalid type: integer `5`, expected a sequence at line 1 column 1"},
    };
    for (const auto& [text, error] : cases) {
        auto decoded = json::decode_byte_array(text);
        ASSERT_FALSE(decoded.has_value()) << text;
        EXPECT_EQ(decoded.error(), error) << text;
    }
}

// The same count and seed give the same bytes on every run with one standard library, so a failure
// can be repeated.
Bytes random_bytes(std::size_t count, unsigned seed) {
    std::mt19937 generator(seed);
    // Draws int and narrows afterwards, because the standard does not allow
    // uniform_int_distribution over 8-bit types. The range 0 to 255 makes the cast lossless.
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(byte(generator));
    return bytes;
}

TEST(JsonByteArray, EncodesCompactlyAndDecodesBackEveryLength) {
    std::string empty;
    json::append_byte_array(empty, {});
    EXPECT_EQ(empty, "[]");

    // The encoder must append: text already in the string has to survive in front of the array.
    std::string prefixed = "{\"x\":";
    const Bytes small = {0, 9, 10, 99, 100, 255};
    json::append_byte_array(prefixed, small);
    EXPECT_EQ(prefixed, "{\"x\":[0,9,10,99,100,255]");

    // Lengths around the fast loop's four-byte look-ahead, and one large array.
    for (std::size_t length : {1u, 2u, 3u, 4u, 5u, 7u, 64u, 1000u, 300000u}) {
        // The length doubles as the seed, so each size gets its own bytes and can be reproduced
        // alone.
        const Bytes bytes = random_bytes(length, static_cast<unsigned>(length));
        std::string text;
        json::append_byte_array(text, bytes);
        auto decoded = json::decode_byte_array(text);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(*decoded, bytes) << length;
    }
}

TEST(JsonByteArray, AFaultDeepInALargeArrayIsFoundWhereItIs) {
    std::string text;
    // Parentheses matter here: they make 100000 elements of value 7, where braces would make the
    // two elements 100000 and 7.
    json::append_byte_array(text, Bytes(100000, 7));
    // The text is 100000 digits, 99999 commas and 2 brackets, 200001 bytes in all. The last
    // element is just before the closing bracket, at offset 199999, so the expected column is
    // 200000.
    const std::size_t last = text.size() - 2;
    text.replace(last, 1, "256");  // the last element, "7", becomes 256
    auto decoded = json::decode_byte_array(text);
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(),
              "invalid value: integer `256`, expected u8 at line 1 column " + std::to_string(last + 1));
}

TEST(JsonByteArray, ListsOfArraysDecodeInOrder) {
    auto list = json::decode_byte_array_list("[[1,2], [], [255]]");
    ASSERT_TRUE(list.has_value()) << list.error();
    // The outer parentheses keep the preprocessor from splitting the braced list at its commas
    // into extra macro arguments.
    EXPECT_EQ(*list, (std::vector<Bytes>{{1, 2}, {}, {255}}));

    auto empty = json::decode_byte_array_list(" [ ] ");
    ASSERT_TRUE(empty.has_value());
    EXPECT_TRUE(empty->empty());

    // Positions count from the start of the whole list, not of the inner array: in "[[1],[300]]"
    // the 300 starts at offset 6, hence column 7. A plain "[1]" is refused because each element
    // must itself be an array.
    const std::pair<std::string_view, std::string_view> refused[] = {
        {"[[1],[300]]", "invalid value: integer `300`, expected u8 at line 1 column 7"},
        {"[[1],2]", "invalid type: integer `2`, expected a sequence at line 1 column 6"},
        {"[1]", "invalid type: integer `1`, expected a sequence at line 1 column 2"},
        {"[[1],]", "trailing comma at line 1 column 6"},
        {"[[1]", "EOF while parsing a list at line 1 column 5"},
    };
    for (const auto& [text, error] : refused) {
        auto decoded = json::decode_byte_array_list(text);
        ASSERT_FALSE(decoded.has_value()) << text;
        EXPECT_EQ(decoded.error(), error) << text;
    }
}

TEST(JsonByteArray, DecodingWithinADocumentReportsDocumentPositions) {
    const std::string_view document = "{\n\"data\": [1, 2, 300]}";
    auto decoded = json::decode_byte_array_within(document, document.substr(9, 12));
    ASSERT_FALSE(decoded.has_value());
    EXPECT_EQ(decoded.error(), "invalid value: integer `300`, expected u8 at line 2 column 16");
}

// The fast paths look at 64 bytes at a time; the general parser one byte at a time. Mutating a
// long array at random and comparing both finds faults at every offset inside a window.
TEST(JsonByteArray, FastPathsAgreeWithTheGeneralParserOnDamagedArrays) {
    std::mt19937 generator(20240601);
    const Bytes bytes = random_bytes(700, 7);
    std::string pristine;
    json::append_byte_array(pristine, bytes);
    // Repeated characters weight the draw: a comma comes up 3 times in 21 and a space twice, so
    // many edits leave text that is still well formed and both outcomes get exercised.
    constexpr std::string_view alphabet = "0123456789,,,]  -.e\"[";
    // The range leaves out the first and last byte, so the outer brackets survive each edit. Edits
    // never shorten the text, so an offset drawn for the pristine length stays valid after earlier
    // insertions.
    std::uniform_int_distribution<std::size_t> offset(1, pristine.size() - 2);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> edits(1, 3);
    for (int round = 0; round < 3000; ++round) {
        std::string text = pristine;
        for (int e = edits(generator); e > 0; --e) {
            const std::size_t at = offset(generator);
            // Even rounds overwrite and keep the length. Odd rounds insert, which shifts the rest
            // of the array against the 64-byte windows.
            if (round % 2 == 0)
                text[at] = alphabet[pick(generator)];
            else
                text.insert(at, 1, alphabet[pick(generator)]);
        }
        const auto general = json::parse(text);
        // Wrapping the array as a member value sends it through the validate-only path of
        // split_object, which is where the window scan is used; json::parse builds values and
        // reads each element singly.
        const std::string document = "{\"data\":" + text + "}";
        const auto members = json::split_object(document);
        ASSERT_EQ(members.has_value(), general.has_value()) << text;
        if (!general) {
            // Same fault, same words; the position shifts by the 8 bytes of the prefix.
            const auto reparsed = json::parse(document);
            ASSERT_FALSE(reparsed.has_value());
            EXPECT_EQ(members.error(), reparsed.error()) << text;
            EXPECT_FALSE(json::decode_byte_array(text).has_value()) << text;
            // Without a general result there are no values to compare, and the code below
            // dereferences it.
            continue;
        }
        Bytes expected;
        bool all_bytes = general->is_array();
        for (const json::Value& v : general->as_array()) {
            all_bytes = all_bytes && v.is_integer() && v.as_int64() >= 0 && v.as_int64() <= 255;
            expected.push_back(static_cast<std::uint8_t>(v.as_int64()));
        }
        const auto decoded = json::decode_byte_array(text);
        ASSERT_EQ(decoded.has_value(), all_bytes) << text << (decoded ? std::string() : decoded.error());
        if (decoded) {
            EXPECT_EQ(*decoded, expected) << text;
        }
    }
}

}  // namespace
