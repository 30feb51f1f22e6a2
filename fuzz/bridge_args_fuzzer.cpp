// The JSON parser and the bridge's argument decoding on arbitrary bodies: never a crash, an overread
// or a hang, and the parts agree with each other. What the parser accepts, the writer writes in a form
// the parser reads back to the same text; split_object accepts exactly the objects the parser does;
// a byte array the fast decoder accepts is one the parser accepts too, and encodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "bridge/args.h"
#include "json/byte_array.h"
#include "json/parser.h"
#include "json/writer.h"

namespace {

void check(bool holds) {
    if (!holds) std::abort();
}

json::Value parsed_again(const std::string& text) {
    auto value = json::parse(text);
    check(value.has_value());
    return std::move(*value);
}

void parser_and_writer(std::string_view text) {
    auto value = json::parse(text);
    auto strict = json::parse(text, json::DuplicateKeys::Reject);
    check(!strict || value);
    if (!value) return;
    const std::string compact = json::write(*value);
    check(json::write(parsed_again(compact)) == compact);
    check(json::write(parsed_again(json::write_pretty(*value))) == compact);

    auto members = json::split_object(text);
    check(members.has_value() == value->is_object());
    if (members) check(members->size() >= value->as_object().size());
}

void byte_arrays(std::string_view text) {
    auto bytes = json::decode_byte_array(text);
    if (bytes) {
        auto value = json::parse(text);
        check(value && value->is_array() && value->as_array().size() == bytes->size());
        std::string encoded;
        json::append_byte_array(encoded, *bytes);
        auto decoded = json::decode_byte_array(encoded);
        check(decoded && *decoded == *bytes);
    }
    auto lists = json::decode_byte_array_list(text);
    if (lists) check(json::parse(text).has_value());
}

void arguments(std::string_view body) {
    for (auto kind : {bridge::BodyKind::Json, bridge::BodyKind::Binary}) {
        const bridge::Args args("fuzz", body, kind);
        // Every read answers a value or an error text naming the key and the command.
        const auto named = [](const std::string& error, std::string_view key) {
            check(error.starts_with("invalid args `" + std::string(key) + "` for command `fuzz`: "));
        };
        if (auto v = args.string("a"); !v) named(v.error(), "a");
        if (auto v = args.optional_string("b"); !v) named(v.error(), "b");
        if (auto v = args.u32("c"); !v) named(v.error(), "c");
        if (auto v = args.optional_u32("d"); !v) named(v.error(), "d");
        if (auto v = args.boolean("e"); !v) named(v.error(), "e");
        if (auto v = args.bytes("pngBytes"); !v) named(v.error(), "pngBytes");
        if (auto v = args.optional_bytes("f"); !v) named(v.error(), "f");
        if (auto v = args.byte_arrays("images"); !v) named(v.error(), "images");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    parser_and_writer(text);
    byte_arrays(text);
    arguments(text);
    return 0;
}
