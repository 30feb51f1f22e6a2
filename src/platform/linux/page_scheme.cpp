// Serves the private scheme our pages live on: the built pages themselves, the command bridge under
// /ipc/<command> and the shell facilities under /shell/<operation>. Only our own pages may use the
// bridge and the shell: a request from any other origin, or from a web view that has left our pages,
// is refused.

#include <libsoup/soup.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

#include "gtk_shell_operations.h"
#include "json/json.h"
#include "platform/shell_operation_router.h"
#include "request_body.h"
#include "shell_state.h"

namespace platform::linux_desktop {
namespace {

constexpr const char* resource_prefix = "/com/quorvix/vidirir/ui";

// Pages may talk to the cloud service (https, or a local service during development and tests),
// and show images from it, from object URLs and from data URLs; nothing else.
constexpr const char* content_security_policy =
    "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; "
    "img-src 'self' blob: data: https: http://127.0.0.1:* http://localhost:*; "
    "connect-src 'self' https: http://127.0.0.1:* http://localhost:*; font-src 'self' data:; "
    "media-src 'self' blob:; object-src 'none'; frame-src 'none'; frame-ancestors 'none'; base-uri 'none'; "
    "form-action 'none'";

const char* content_type_for(std::string_view path) {
    if (path.ends_with(".html")) return "text/html; charset=utf-8";
    if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (path.ends_with(".css")) return "text/css; charset=utf-8";
    if (path.ends_with(".png")) return "image/png";
    if (path.ends_with(".svg")) return "image/svg+xml";
    if (path.ends_with(".json")) return "application/json";
    return "application/octet-stream";
}

void finish(WebKitURISchemeRequest* request, int status, GBytes* body, const char* content_type, bool is_page) {
    GInputStream* stream = g_memory_input_stream_new_from_bytes(body);
    WebKitURISchemeResponse* response =
        webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(body)));
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
    webkit_uri_scheme_response_set_content_type(response, content_type);
    // The header list replaces the response's own, so it carries the content type as well.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", content_type);
    soup_message_headers_append(headers, "Cache-Control", "no-store");
    soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
    if (is_page) soup_message_headers_append(headers, "Content-Security-Policy", content_security_policy);
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes ownership
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(stream);
    g_bytes_unref(body);
}

GBytes* bytes_from_string(std::string text) {
    auto* owned = new std::string(std::move(text));
    return g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, owned);
}

void finish_json(WebKitURISchemeRequest* request, bool ok, std::string json_text) {
    finish(request, ok ? 200 : 400, bytes_from_string(std::move(json_text)), "application/json", false);
}

// The raw forms of a command's reply, named by the media types a page puts in its Accept header
// and finds again in the reply's Content-Type (ui/shared/ipc.ts uses the same names).
constexpr std::string_view bytes_type = "application/octet-stream";
constexpr std::string_view byte_list_type = "application/vnd.quorvix.byte-list";

const char* content_type_of(bridge::ReplyForm form) {
    switch (form) {
        case bridge::ReplyForm::Bytes:
            return bytes_type.data();
        case bridge::ReplyForm::ByteList:
            return byte_list_type.data();
        case bridge::ReplyForm::Json:
            break;
    }
    return "application/json";
}

// The raw form a page accepts: only a request that names one of them exactly gets it.
bridge::ReplyForm accepted_form(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* accept = headers ? soup_message_headers_get_list(headers, "Accept") : nullptr;
    if (!accept) return bridge::ReplyForm::Json;
    std::string_view rest{accept};
    while (!rest.empty()) {
        const std::size_t comma = rest.find(',');
        std::string_view range = rest.substr(0, comma);
        rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
        range = range.substr(0, range.find(';'));
        while (range.starts_with(' ')) range.remove_prefix(1);
        while (range.ends_with(' ')) range.remove_suffix(1);
        if (range == bytes_type) return bridge::ReplyForm::Bytes;
        if (range == byte_list_type) return bridge::ReplyForm::ByteList;
    }
    return bridge::ReplyForm::Json;
}

void refuse(WebKitURISchemeRequest* request, int status, std::string_view reason) {
    finish(request, status, bytes_from_string(json::quote(reason)), "application/json", false);
}

// The request's body within the limit (the body stream is given to us, and released here).
std::expected<std::string, std::string> read_body(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    std::optional<std::size_t> announced;
    if (headers && soup_message_headers_get_encoding(headers) == SOUP_ENCODING_CONTENT_LENGTH)
        announced = static_cast<std::size_t>(soup_message_headers_get_content_length(headers));
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    auto body = read_request_body(stream, announced);
    if (stream) g_object_unref(stream);
    return body;
}

bridge::BodyKind body_kind_of(WebKitURISchemeRequest* request) {
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* type = headers ? soup_message_headers_get_one(headers, "Content-Type") : nullptr;
    if (type && std::string_view{type}.starts_with("application/json")) return bridge::BodyKind::Json;
    if (type && std::string_view{type}.starts_with("text/plain")) return bridge::BodyKind::Json;
    return type ? bridge::BodyKind::Binary : bridge::BodyKind::Json;
}

// The caller must be one of our windows showing one of our pages, and the request must come from
// our origin (not from a page of another origin that happens to know our scheme).
const ShellWindow* trusted_caller(GtkShell::State& state, WebKitURISchemeRequest* request) {
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const ShellWindow* window = view ? state.find_by_view(view) : nullptr;
    if (!window || !is_our_page(webkit_web_view_get_uri(view))) return nullptr;
    SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
    if (origin && std::string_view{origin} != page_origin) return nullptr;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::strcmp(method, "POST") != 0) return nullptr;
    return window;
}

void serve_resource(WebKitURISchemeRequest* request, std::string_view path) {
    if (path.empty() || path == "/") path = "/toolbar.html";
    // A window prepared ahead of use shows its page under a name of its own until it is used.
    std::string spare_path;
    if (path.starts_with("/") && path.substr(1).starts_with(spare_page_prefix)) {
        spare_path = "/" + std::string{path.substr(1 + spare_page_prefix.size())};
        path = spare_path;
    }
    if (path.find("..") != std::string_view::npos) {
        refuse(request, 404, "not found");
        return;
    }
    std::string name = std::string{resource_prefix} + std::string{path};
    GBytes* bytes = g_resources_lookup_data(name.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
    if (!bytes) {
        refuse(request, 404, "not found");
        return;
    }
    finish(request, 200, bytes, content_type_for(path), path.ends_with(".html"));
}

void on_page_scheme_request(WebKitURISchemeRequest* request, gpointer user_data) {
    auto& state = *static_cast<GtkShell::State*>(user_data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    if (!is_our_page(uri)) {
        refuse(request, 404, "not found");
        return;
    }
    std::string_view path = webkit_uri_scheme_request_get_path(request);

    constexpr std::string_view ipc_prefix = "/ipc/";
    constexpr std::string_view shell_prefix = "/shell/";
    if (path.starts_with(ipc_prefix)) {
        if (!trusted_caller(state, request)) {
            refuse(request, 403, "Only the program's own pages may call its commands");
            return;
        }
        auto body = read_body(request);
        if (!body) {
            refuse(request, 413, body.error());
            return;
        }
        // The reply may come later, from the command's lane: the request stays ours until then.
        g_object_ref(request);
        state.commands.dispatch_on_lane(path.substr(ipc_prefix.size()), std::move(*body), body_kind_of(request),
                                        accepted_form(request), [request](bridge::WireReply reply) {
                                            finish(request, reply.ok ? 200 : 400,
                                                   bytes_from_string(std::move(reply.body)),
                                                   content_type_of(reply.form), false);
                                            g_object_unref(request);
                                        });
        return;
    }
    if (path.starts_with(shell_prefix)) {
        const ShellWindow* caller = trusted_caller(state, request);
        if (!caller) {
            refuse(request, 403, "Only the program's own pages may use the shell");
            return;
        }
        auto read = read_body(request);
        if (!read) {
            refuse(request, 413, read.error());
            return;
        }
        auto body = std::make_shared<std::string>(std::move(*read));
        g_object_ref(request);
        GtkShellOperations operations{state};
        run_shell_operation(operations, ShellRequest{
                                            .operation = path.substr(shell_prefix.size()),
                                            .body = *body,
                                            .caller = caller->label,
                                            .reply =
                                                [request, body](bool ok, std::string json_text) {
                                                    finish_json(request, ok, std::move(json_text));
                                                    g_object_unref(request);
                                                },
                                        });
        return;
    }
    serve_resource(request, path);
}

}  // namespace

void register_page_scheme(GtkShell::State& state) {
    std::string scheme{page_scheme};
    webkit_web_context_register_uri_scheme(state.context, scheme.c_str(), on_page_scheme_request, &state, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(state.context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace platform::linux_desktop
