#pragma once

#include <gio/gio.h>

#include <chrono>
#include <expected>
#include <string>

// Calls of the desktop portal (org.freedesktop.portal.*) that answer through a Request object: the
// method returns at once, and the result comes later as the Request's Response signal.
namespace platform::linux_desktop::portal {

inline constexpr const char* bus_name = "org.freedesktop.portal.Desktop";
inline constexpr const char* object_path = "/org/freedesktop/portal/desktop";

// A Response: the portal's code (0 granted, 1 cancelled by the user, 2 ended otherwise) and its
// results, an a{sv} dictionary (owned; unreferenced with the object).
struct Response {
    guint32 code = 2;
    GVariant* results = nullptr;

    Response() = default;
    Response(guint32 response_code, GVariant* response_results) : code(response_code), results(response_results) {}
    Response(const Response&) = delete;
    Response& operator=(const Response&) = delete;
    Response(Response&& other) noexcept : code(other.code), results(other.results) { other.results = nullptr; }
    Response& operator=(Response&& other) noexcept;
    ~Response();
};

// The object path the portal gives the request whose `handle_token` is `token`, made by `connection`:
// /org/freedesktop/portal/desktop/request/SENDER/TOKEN, SENDER being the connection's unique name
// without its ':' and with '.' as '_'.
[[nodiscard]] std::string request_path(GDBusConnection* connection, const std::string& token);

// A handle token no other request of this process uses.
[[nodiscard]] std::string new_handle_token();

// Calls `method` of `interface` with `parameters` (floating references are taken; its options must hold
// `token` as handle_token) and waits at most `limit` for the Response. The Response is subscribed on
// the request's path before the call, so a quick answer is never missed. The wait runs a main context
// of its own: nothing else of the thread runs meanwhile. Errors: the bus's, or "no answer".
[[nodiscard]] std::expected<Response, std::string> call_and_wait(GDBusConnection* connection, const char* interface,
                                                                 const char* method, GVariant* parameters,
                                                                 const std::string& token,
                                                                 std::chrono::milliseconds limit);

// Whether the portal offers `interface` (it answers the interface's "version" property).
[[nodiscard]] bool offers(GDBusConnection* connection, const char* interface);

}  // namespace platform::linux_desktop::portal
