/*
 * Copies a GInputStream into a string through a 64 KiB buffer, measuring the total against the
 * limit before each append.
 */
#include "request_body.h"

namespace platform::linux_desktop {

namespace {

std::string too_large(std::size_t limit) {
    // The shift drops any part of a MiB: 2 << 20 reads as 2, a limit below 1 MiB as 0.
    return "The request body is larger than the " + std::to_string(limit >> 20) + " MiB a call may carry";
}

}  // namespace

std::expected<std::string, std::string> read_request_body(GInputStream* stream,
                                                          std::optional<std::size_t> announced_length,
                                                          std::size_t limit) {
    std::string body;
    if (!stream) return body;
    if (announced_length && *announced_length > limit) return std::unexpected(too_large(limit));
    if (announced_length) body.reserve(*announced_length);
    char chunk[64 * 1024];
    for (;;) {
        const gssize read = g_input_stream_read(stream, chunk, sizeof chunk, nullptr, nullptr);
        // Zero is the end of the stream and -1 an error; both keep what was read.
        if (read <= 0) break;
        if (body.size() + static_cast<std::size_t>(read) > limit) return std::unexpected(too_large(limit));
        body.append(chunk, static_cast<std::size_t>(read));
    }
    return body;
}

}  // namespace platform::linux_desktop
