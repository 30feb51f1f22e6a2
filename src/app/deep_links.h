#pragma once

#include <string_view>

#include "platform/shell.h"

namespace app {

// Whether a start argument is an address of the program's "quorvix" scheme. Schemes are
// case-insensitive, so "QUORVIX://auth" is one as well.
[[nodiscard]] bool is_deep_link(std::string_view argument);

// Whether a deep link asks for the sign-in window: its host, or its whole path, names "auth".
[[nodiscard]] bool deep_link_names_auth(std::string_view url);

// Brings the window where a sign-in is in progress to the front. Nothing of the URL beyond its host
// and path is read: the sign-in itself completes by polling the service.
void handle_deep_link(std::string_view url, platform::Shell& shell);

// The shell's notification carries either an array of URLs or a single URL, as JSON text.
void handle_deep_link_notification(std::string_view payload_json, platform::Shell& shell);

// A second start of the program hands over to this one, which shows its toolbar.
void handle_second_launch(platform::Shell& shell);

}  // namespace app
