/*
 * Splits a URL's text into scheme, host and path, and answers nullopt as soon as one part breaks a
 * rule. parse_url() trims the ends, takes the scheme up to the first colon and cuts off query and
 * fragment; after "//", the text up to the next slash goes to parse_authority(). That function
 * checks the port but hands back only the host, so user info and port do not reach the caller.
 */
#include "url.h"

#include <algorithm>
#include <cctype>

namespace app {
namespace {

bool is_scheme_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Code points a host may not contain (the forbidden host code points of the URL standard).
bool is_forbidden_host_char(char c) {
    // The length is given because the list begins with a NUL; read as a C string it would end
    // there and forbid nothing.
    constexpr std::string_view forbidden{"\0\t\n\r #/:<>?@[\\]^|", 18};
    return forbidden.find(c) != std::string_view::npos;
}

std::string_view trim_c0_and_space(std::string_view text) {
    // The cast matters where char is signed: bytes of 0x80 and above would be negative and get
    // trimmed too.
    auto is_trimmed = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
    while (!text.empty() && is_trimmed(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_trimmed(text.back())) text.remove_suffix(1);
    return text;
}

std::string lowercase(std::string_view text) {
    std::string out{text};
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Splits "[userinfo@]host[:port]" and checks the host and the port.
std::optional<std::string> parse_authority(std::string_view authority) {
    // The last '@' ends the user info, so "a@b@host" gives "host".
    if (auto at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // The brackets keep the colons of an address away from the port: "[::1]:80" splits into
        // "[::1]" and ":80".
        std::string_view rest = host.substr(close + 1);
        host = host.substr(0, close + 1);
        if (!rest.empty() && rest.front() != ':') return std::nullopt;
        authority = rest;
    } else {
        auto colon = host.find(':');
        authority = colon == std::string_view::npos ? std::string_view{} : host.substr(colon);
        host = host.substr(0, colon);
        if (std::ranges::any_of(host, is_forbidden_host_char)) return std::nullopt;
    }
    if (!authority.empty()) {
        std::string_view port = authority.substr(1);
        if (!std::ranges::all_of(port, [](unsigned char c) { return std::isdigit(c); })) return std::nullopt;
        // The limit of five digits comes first, so std::stoul cannot overflow. A colon with no
        // digits after it is accepted.
        if (port.size() > 5 || (!port.empty() && std::stoul(std::string{port}) > 65535)) return std::nullopt;
    }
    return std::string{host};
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view text) {
    text = trim_c0_and_space(text);
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return std::nullopt;
    std::string_view scheme = text.substr(0, colon);
    if (!std::isalpha(static_cast<unsigned char>(scheme.front())) || !std::ranges::all_of(scheme, is_scheme_char)) {
        return std::nullopt;
    }

    ParsedUrl url{.scheme = lowercase(scheme), .host = std::nullopt, .path = {}};
    std::string_view rest = text.substr(colon + 1);
    rest = rest.substr(0, rest.find_first_of("?#"));
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        auto host = parse_authority(rest.substr(0, slash));
        if (!host) return std::nullopt;
        url.host = std::move(*host);
        url.path = slash == std::string_view::npos ? std::string{} : std::string{rest.substr(slash)};
    } else {
        url.path = std::string{rest};
    }
    return url;
}

}  // namespace app
