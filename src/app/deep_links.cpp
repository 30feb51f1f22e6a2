/*
 * Decides whether an address concerns the sign-in and, if so, brings one window forward: settings
 * when it exists, otherwise the toolbar. Notifications are unpacked from JSON and pass through the
 * same check, link by link.
 */
#include "deep_links.h"

#include <algorithm>
#include <cctype>

#include "json/json.h"
#include "url.h"

namespace app {
namespace {

void bring_to_front(platform::Shell& shell, std::string_view label) {
    shell.show_window(label);
    shell.focus_window(label);
}

}  // namespace

bool is_deep_link(std::string_view argument) {
    constexpr std::string_view scheme = "quorvix:";
    return argument.size() >= scheme.size() &&
           std::ranges::equal(argument.substr(0, scheme.size()), scheme,
                              [](unsigned char a, unsigned char b) { return std::tolower(a) == b; });
}

bool deep_link_names_auth(std::string_view url) {
    auto parsed = parse_url(url);
    if (!parsed) return false;
    return parsed->host == "auth" || parsed->path == "auth" || parsed->path == "/auth";
}

void handle_deep_link(std::string_view url, platform::Shell& shell) {
    if (!deep_link_names_auth(url)) return;
    if (shell.window_exists("settings")) {
        bring_to_front(shell, "settings");
    } else if (shell.window_exists("toolbar")) {
        bring_to_front(shell, "toolbar");
    }
}

void handle_deep_link_notification(std::string_view payload_json, platform::Shell& shell) {
    auto payload = json::parse(payload_json);
    if (!payload) return;
    if (payload->is_string()) {
        handle_deep_link(payload->as_string(), shell);
        return;
    }
    if (!payload->is_array()) return;
    const auto& urls = payload->as_array();
    for (const auto& url : urls) {
        if (!url.is_string()) return;
    }
    for (const auto& url : urls) handle_deep_link(url.as_string(), shell);
}

void handle_second_launch(platform::Shell& shell) {
    if (shell.window_exists("toolbar")) bring_to_front(shell, "toolbar");
}

}  // namespace app
