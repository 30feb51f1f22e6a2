/*
 * Reads typed arguments out of a command's body by key. raw() finds the unparsed text of a member
 * and decides what a missing one means; the typed accessors choose a presence rule and a JSON
 * converter and leave the rest to shared templates. The body is split into members on first use,
 * and the result serves later lookups.
 */
#include "bridge/args.h"

#include "json/byte_array.h"
#include "json/record.h"

namespace bridge {

Args::Args(std::string_view command, std::string_view body, BodyKind kind)
    : m_command(command), m_body(body), m_kind(kind) {}

// Gives argument errors one shape, naming the key and the command before the reason, such as
// "invalid args `token` for command `store_token`: ...".
std::string Args::invalid(std::string_view key, std::string_view reason) const {
    return "invalid args `" + std::string(key) + "` for command `" + std::string(m_command) +
           "`: " + std::string(reason);
}

// The text must be a view into m_body itself, because its position is the distance between the two
// pointers; a copy of the same characters would give a meaningless offset.
std::string Args::at(std::string_view text) const {
    return " at " + json::position_text(m_body, static_cast<std::size_t>(text.data() - m_body.data()));
}

std::expected<std::optional<std::string_view>, std::string> Args::raw(std::string_view key, Presence presence) const {
    const std::string command(m_command);
    // A bytes payload has no keys, so even an optional argument is an error here and not simply
    // absent.
    if (m_kind == BodyKind::Binary)
        return std::unexpected(invalid(key, "command " + command + " expected a value for key " + std::string(key) +
                                                " but the IPC call used a bytes payload"));
    // A failed split is kept as well, so later lookups report the same error without parsing
    // again.
    if (!m_members) m_members = json::split_object(m_body);
    if (!*m_members) return std::unexpected(invalid(key, m_members->error()));
    const json::RawMember* found = json::find_member(**m_members, key);
    // For an optional key, null means the same as leaving it out. For a required key, null counts
    // as found and its text goes on to the caller.
    if (!found || (presence == Presence::Optional && found->value == "null")) {
        if (presence == Presence::Required)
            return std::unexpected(invalid(key, "command " + command + " missing required key " + std::string(key)));
        // An empty optional inside a success: absent, but no error.
        return std::optional<std::string_view>();
    }
    return std::optional<std::string_view>(found->value);
}

std::expected<std::string, std::string> Args::string(std::string_view key) const {
    return required(value_member<std::string>(key, Presence::Required, json::DuplicateKeys::Allow, json::to_string));
}

// Differs from string() in its presence rule and in returning the optional as it is, without
// required(). The other optional accessors follow the same pattern.
std::expected<std::optional<std::string>, std::string> Args::optional_string(std::string_view key) const {
    return value_member<std::string>(key, Presence::Optional, json::DuplicateKeys::Allow, json::to_string);
}

std::expected<std::uint32_t, std::string> Args::u32(std::string_view key) const {
    return required(value_member<std::uint32_t>(key, Presence::Required, json::DuplicateKeys::Allow, json::to_u32));
}

std::expected<std::optional<std::uint32_t>, std::string> Args::optional_u32(std::string_view key) const {
    return value_member<std::uint32_t>(key, Presence::Optional, json::DuplicateKeys::Allow, json::to_u32);
}

std::expected<bool, std::string> Args::boolean(std::string_view key) const {
    return required(value_member<bool>(key, Presence::Required, json::DuplicateKeys::Allow, json::to_bool));
}

std::expected<std::optional<bool>, std::string> Args::optional_boolean(std::string_view key) const {
    return value_member<bool>(key, Presence::Optional, json::DuplicateKeys::Allow, json::to_bool);
}

// Byte data goes through member() with a decoder of its own, not through value_member(), and so
// names no rule for duplicate keys.
std::expected<Bytes, std::string> Args::bytes(std::string_view key) const {
    return required(member<Bytes>(key, Presence::Required, json::decode_byte_array_within));
}

std::expected<std::optional<Bytes>, std::string> Args::optional_bytes(std::string_view key) const {
    return member<Bytes>(key, Presence::Optional, json::decode_byte_array_within);
}

std::expected<std::vector<Bytes>, std::string> Args::byte_arrays(std::string_view key) const {
    return required(member<std::vector<Bytes>>(key, Presence::Required, json::decode_byte_array_list_within));
}

}  // namespace bridge
