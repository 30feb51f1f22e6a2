/*
 * Runs the copy function, then the command wrapped around it, against a clipboard that lives in
 * memory. The fake either stores the picture it receives or returns a prepared refusal, so a test
 * can check both the message and whether pixels arrived. One small PNG serves as the valid input
 * throughout.
 */
#include "clipboard/clipboard.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::ClipboardError;

// Remembers what it was given, or refuses with a prepared error.
class FakeClipboard final : public platform::Clipboard {
public:
    // While this is set, each `set_image` call fails with this error and leaves `content`
    // untouched.
    std::optional<ClipboardError> refusal;
    std::optional<image::RgbaImage> content;

    std::expected<void, ClipboardError> set_image(image::RgbaImage image) override {
        if (refusal) return std::unexpected(*refusal);
        content = std::move(image);
        return {};
    }
};

// A 1 x 1 PNG of one opaque pixel (10, 20, 30).
const std::vector<std::uint8_t> tiny_png{
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xe0, 0x12, 0x91, 0x03, 0x00, 0x00, 0x68, 0x00, 0x3d, 0x54,
    0x08, 0xa3, 0xf7, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

TEST(CopyImageToClipboard, PutsTheDecodedPixelsOnTheClipboard) {
    FakeClipboard clipboard;
    auto copied = clipboard::copy_image_to_clipboard(clipboard, tiny_png);
    ASSERT_TRUE(copied) << copied.error();
    ASSERT_TRUE(clipboard.content);
    EXPECT_EQ(clipboard.content->width, 1u);
    EXPECT_EQ(clipboard.content->height, 1u);
    // The fourth byte is the alpha of an opaque pixel.
    EXPECT_EQ(clipboard.content->pixels, (std::vector<std::uint8_t>{10, 20, 30, 255}));
}

TEST(CopyImageToClipboard, EachFailureHasItsPrefix) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        std::optional<ClipboardError> refusal;
        std::string error;
    };
    // The first case fails in the decoder and never reaches the clipboard; the other two need a
    // valid picture, so that the refusal is what ends the call.
    const std::vector<Case> cases{
        {{'t', 'e', 'x', 't'}, std::nullopt, "Failed to decode image: The image format could not be determined"},
        {tiny_png, ClipboardError{ClipboardError::Step::Access, "no display is open"},
         "Failed to access clipboard: no display is open"},
        {tiny_png, ClipboardError{ClipboardError::Step::Copy, "refused"}, "Failed to copy to clipboard: refused"},
    };
    for (const Case& c : cases) {
        FakeClipboard clipboard;
        clipboard.refusal = c.refusal;
        auto copied = clipboard::copy_image_to_clipboard(clipboard, c.bytes);
        ASSERT_FALSE(copied);
        EXPECT_EQ(copied.error(), c.error);
        EXPECT_FALSE(clipboard.content);
    }
}

}  // namespace

#include "clipboard/clipboard_commands.h"

namespace {

// `FakeClipboard` and `tiny_png` are visible here because the unnamed namespace blocks of one
// source file are the same namespace.
TEST(CopyImageToClipboardCommand, DecodesItsArgumentAndAnswersNull) {
    FakeClipboard clipboard;
    bridge::CommandTable table;
    bridge::register_clipboard_commands(table, clipboard);

    std::string body = R"({"pngBytes":[)";
    // The comma goes before each number but the first, since JSON allows no trailing one.
    for (std::size_t i = 0; i < tiny_png.size(); ++i) body += (i ? "," : "") + std::to_string(tiny_png[i]);
    body += "]}";
    const bridge::Reply copied = table.dispatch("copy_image_to_clipboard", body, bridge::BodyKind::Json);
    EXPECT_TRUE(copied.ok);
    EXPECT_EQ(copied.json, "null");
    EXPECT_TRUE(clipboard.content);

    // A binary body carries no named arguments, so `pngBytes` cannot be found in it. The expected
    // answer has its own quotes because errors, too, are returned as JSON.
    const bridge::Reply raw = table.dispatch("copy_image_to_clipboard", "\x89PNG", bridge::BodyKind::Binary);
    EXPECT_FALSE(raw.ok);
    EXPECT_EQ(raw.json,
              R"("invalid args `pngBytes` for command `copy_image_to_clipboard`: command )"
              R"(copy_image_to_clipboard expected a value for key pngBytes but the IPC call used a bytes payload")");
}

}  // namespace
