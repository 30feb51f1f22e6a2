/*
 * Runs read_request_body over in-memory streams, at the limit and beyond it, with and without an
 * announced length.
 */
#include "request_body.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using platform::linux_desktop::read_request_body;

struct StreamDeleter {
    void operator()(GInputStream* stream) const { g_object_unref(stream); }
};
using Stream = std::unique_ptr<GInputStream, StreamDeleter>;

Stream stream_of(const std::string& text) {
    GBytes* bytes = g_bytes_new(text.data(), text.size());
    Stream stream(g_memory_input_stream_new_from_bytes(bytes));
    // The stream holds its own reference to the bytes, so the local one is dropped here.
    g_bytes_unref(bytes);
    return stream;
}

TEST(RequestBody, BodiesUpToTheLimitAreReadWhole) {
    // Takes four reads: three full 64 KiB chunks, then 8 KiB + 3 bytes.
    const std::string body(200 * 1024 + 3, 'x');
    for (const auto& announced : {std::optional<std::size_t>{}, std::optional<std::size_t>{body.size()}}) {
        auto read = read_request_body(stream_of(body).get(), announced, body.size());
        ASSERT_TRUE(read) << read.error();
        EXPECT_EQ(*read, body);
    }
    // "?" would show up only for an error, so this tells an empty body from a refusal.
    EXPECT_EQ(read_request_body(nullptr, std::nullopt).value_or("?"), "");
}

TEST(RequestBody, ALongerBodyIsRefusedWhetherItSaysSoOrNot) {
    const std::string body(3 << 20, '[');
    const std::string refusal = "The request body is larger than the 2 MiB a call may carry";
    // Announced: refused before a byte is read. Unannounced, or announced short: refused while reading.
    for (const auto& announced :
         {std::optional<std::size_t>{body.size()}, std::optional<std::size_t>{}, std::optional<std::size_t>{10}}) {
        // With 10 announced, 32 chunks fill the 2 MiB exactly and the 33rd is refused.
        auto read = read_request_body(stream_of(body).get(), announced, 2 << 20);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error(), refusal);
    }
}

}  // namespace
