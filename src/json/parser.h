#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "json/value.h"

namespace json {

enum class DuplicateKeys { Allow, Reject };

// Strict RFC 8259: one value, optional surrounding whitespace, nothing else. Error texts say what
// is wrong and where: "trailing characters at line 1 column 5".
[[nodiscard]] std::expected<Value, std::string> parse(std::string_view text,
                                                      DuplicateKeys duplicates = DuplicateKeys::Allow);

// As parse, for a `text` that lies inside `document`: positions in error texts are counted from
// the start of the document, so a fault in one member of a large body is found where it is.
[[nodiscard]] std::expected<Value, std::string> parse_within(std::string_view document, std::string_view text,
                                                             DuplicateKeys duplicates = DuplicateKeys::Allow);

// One member of a top-level object, its value left as the exact (validated) text it was written
// as. Lets a caller pick the members it wants and decode each with a specialised decoder, without
// building a Value for a multi-megabyte byte array.
struct RawMember {
    std::string key;
    std::string_view value;
};

// Splits a document that must be one object into its members, in document order; every value is
// validated. A document that is valid JSON but not an object fails with
// "invalid type: sequence, expected a map" (the kind of value found).
[[nodiscard]] std::expected<std::vector<RawMember>, std::string> split_object(
    std::string_view text, DuplicateKeys duplicates = DuplicateKeys::Allow);

// "line 3 column 5" for a byte offset into `document` (both counted from 1; a column counts bytes).
[[nodiscard]] std::string position_text(std::string_view document, std::size_t offset);

// The last member named `key`, or nullptr.
[[nodiscard]] const RawMember* find_member(const std::vector<RawMember>& members, std::string_view key);

namespace detail {

// Parses the one value that starts at `offset` in `document` (no leading whitespace skipped) and
// reports where it ends. Used by specialised decoders to describe an element they refuse.
struct PrefixValue {
    Value value;
    std::size_t end;
};
[[nodiscard]] std::expected<PrefixValue, std::string> parse_prefix(std::string_view document, std::size_t offset);

}  // namespace detail

}  // namespace json
