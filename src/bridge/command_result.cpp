#include "bridge/command_result.h"

#include <cstdint>
#include <limits>

#include "json/byte_array.h"

namespace bridge {
namespace {

std::string bytes_text(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::string json_of_list(const std::vector<Bytes>& list) {
    std::size_t size = 2;
    for (const auto& bytes : list) size += bytes.size() * 4 + 3;
    std::string json;
    json.reserve(size);
    json += '[';
    for (const auto& bytes : list) {
        if (json.size() > 1) json += ',';
        json::append_byte_array(json, bytes);
    }
    json += ']';
    return json;
}

void append_u32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((value >> shift) & 0xff);
}

// Nothing the program handles comes near 4 GiB, but a count or length that does not fit its u32
// would make the page read a different list, so such a list stays JSON.
std::optional<std::string> framed(const std::vector<Bytes>& list) {
    constexpr std::size_t limit = std::numeric_limits<std::uint32_t>::max();
    if (list.size() > limit) return std::nullopt;
    std::size_t size = 4 + 4 * list.size();
    for (const auto& bytes : list) {
        if (bytes.size() > limit) return std::nullopt;
        size += bytes.size();
    }
    std::string out;
    out.reserve(size);
    append_u32(out, static_cast<std::uint32_t>(list.size()));
    for (const auto& bytes : list) append_u32(out, static_cast<std::uint32_t>(bytes.size()));
    for (const auto& bytes : list) out.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return out;
}

// A command that still writes the JSON text of its bytes itself: the strict decoder turns the text
// back into the bytes the page would have decoded from it. Text that is no byte array (or list of
// them, as asked) stays as it is.
std::optional<std::string> raw_from_json(std::string_view json, ReplyForm accepted) {
    if (accepted == ReplyForm::Bytes) {
        auto bytes = json::decode_byte_array(json);
        if (!bytes) return std::nullopt;
        return bytes_text(*bytes);
    }
    auto list = json::decode_byte_array_list(json);
    if (!list) return std::nullopt;
    return framed(*list);
}

}  // namespace

CommandResult CommandResult::bytes(Bytes bytes) {
    return CommandResult(std::move(bytes));
}

CommandResult CommandResult::bytes_or_null(std::optional<Bytes> bytes) {
    if (!bytes) return CommandResult(std::string(null_result));
    return CommandResult(std::move(*bytes));
}

CommandResult CommandResult::byte_list(std::vector<Bytes> list) {
    return CommandResult(ByteList{std::move(list)});
}

WireBody CommandResult::write(ReplyForm accepted) && {
    if (auto* json = std::get_if<std::string>(&m_value)) {
        if (accepted != ReplyForm::Json) {
            if (auto raw = raw_from_json(*json, accepted)) return {accepted, std::move(*raw)};
        }
        return {ReplyForm::Json, std::move(*json)};
    }
    if (const auto* bytes = std::get_if<Bytes>(&m_value)) {
        if (accepted == ReplyForm::Bytes) return {ReplyForm::Bytes, bytes_text(*bytes)};
        std::string json;
        json::append_byte_array(json, *bytes);
        return {ReplyForm::Json, std::move(json)};
    }
    const auto& list = std::get<ByteList>(m_value).list;
    if (accepted == ReplyForm::ByteList) {
        if (auto raw = framed(list)) return {ReplyForm::ByteList, std::move(*raw)};
    }
    return {ReplyForm::Json, json_of_list(list)};
}

}  // namespace bridge
