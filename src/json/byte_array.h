#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Byte arrays cross the command bridge as JSON arrays of integers 0-255, and screenshots make
// them megabytes long: these are the hot path, written for speed, with the same strictness and
// the same kind of error texts as the general parser ("invalid value: integer `256`, expected u8
// at line 1 column 10").
using Bytes = std::vector<std::uint8_t>;

[[nodiscard]] std::expected<Bytes, std::string> decode_byte_array(std::string_view json_array_text);

// An array of byte arrays, as `set_multi_pending` receives its images.
[[nodiscard]] std::expected<std::vector<Bytes>, std::string> decode_byte_array_list(std::string_view json_text);

// As above, for text that lies inside `document`: error positions count from the document's start.
[[nodiscard]] std::expected<Bytes, std::string> decode_byte_array_within(std::string_view document,
                                                                         std::string_view text);
[[nodiscard]] std::expected<std::vector<Bytes>, std::string> decode_byte_array_list_within(std::string_view document,
                                                                                           std::string_view text);

// Appends "[137,80,78,...]".
void append_byte_array(std::string& out, std::span<const std::uint8_t> bytes);

}  // namespace json
