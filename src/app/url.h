#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace app {

// The parts of an absolute URL the program looks at, split by the standard URL rules for schemes that
// are not web schemes: "scheme://host/path" has a host, "scheme:path" has only an opaque path.
struct ParsedUrl {
    std::string scheme;
    std::optional<std::string> host;
    std::string path;
};

[[nodiscard]] std::optional<ParsedUrl> parse_url(std::string_view text);

}  // namespace app
