// Runs on a private X server (run_under_xvfb.sh): copies with the real GTK clipboard, then pastes
// from another process, as a user pasting into another program would.
#include "platform/linux/gtk_clipboard.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "clipboard/clipboard.h"
#include "image/decode.h"
#include "image/image_size.h"

namespace {

std::vector<std::uint8_t> fixture(const std::string& name) {
    // A file that cannot be opened gives an empty vector rather than an error, so a missing
    // fixture shows up later, as a failed decode.
    std::ifstream in(std::filesystem::path(QV_SCAN_FIXTURES) / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs `xclip -o` for the type while our main loop serves the clipboard, and returns its output.
std::vector<std::uint8_t> paste_from_another_process(const char* type) {
    const char* argv[] = {"xclip", "-selection", "clipboard", "-t", type, "-o", nullptr};
    GError* error = nullptr;
    GSubprocess* process = g_subprocess_newv(argv, G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
    if (!process) {
        ADD_FAILURE() << "xclip: " << error->message;
        g_error_free(error);
        return {};
    }
    struct Result {
        GBytes* out = nullptr;
        bool done = false;
    } result;
    g_subprocess_communicate_async(
        process, nullptr, nullptr,
        [](GObject* source, GAsyncResult* async, gpointer data) {
            auto* r = static_cast<Result*>(data);
            g_subprocess_communicate_finish(G_SUBPROCESS(source), async, &r->out, nullptr, nullptr);
            r->done = true;
        },
        &result);
    // The loop has to turn while xclip runs: it answers xclip's request for the image and also
    // delivers the callback that sets `done`. A blocking wait for the process would leave both
    // sides waiting for each other.
    const gint64 deadline = g_get_monotonic_time() + 10 * G_TIME_SPAN_SECOND;
    while (!result.done && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
    g_object_unref(process);
    EXPECT_TRUE(result.done) << "xclip did not finish";
    std::vector<std::uint8_t> bytes;
    if (result.out) {
        gsize size = 0;
        const auto* data = static_cast<const std::uint8_t*>(g_bytes_get_data(result.out, &size));
        // Copied out before the unref below, which may free the memory `data` points to.
        bytes.assign(data, data + size);
        g_bytes_unref(result.out);
    }
    return bytes;
}

// Nothing has opened a display in this process yet, so `set_image` stops at its first check. The
// test has to stay ahead of the next one, whose `gtk_init_check` opens the display for the rest of
// the run.
TEST(GtkClipboard, WithoutADisplayTheClipboardCannotBeReached) {
    platform::linux_desktop::GtkImageClipboard system_clipboard;
    auto copied = clipboard::copy_image_to_clipboard(system_clipboard, fixture("a.PNG"));
    ASSERT_FALSE(copied);
    EXPECT_EQ(copied.error(), "Failed to access clipboard: no display is open");
}

TEST(GtkClipboard, AnotherProgramPastesTheSamePixelsAsPng) {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no X display";
    platform::linux_desktop::GtkImageClipboard system_clipboard;
    // The second copy replaces the first; JPEG content is decoded by its signature, not its name.
    for (const char* file : {"a.PNG", "fake.png", "nested/d.webp"}) {
        SCOPED_TRACE(file);
        const auto original = image::decode_image(fixture(file));
        ASSERT_TRUE(original);
        ASSERT_TRUE(clipboard::copy_image_to_clipboard(system_clipboard, fixture(file)));

        const auto pasted_png = paste_from_another_process("image/png");
        // Checked before decoding, so that an answer in another format fails here and not as a
        // puzzling pixel difference.
        ASSERT_TRUE(image::sniff_format(pasted_png) == image::ImageFormat::Png);
        auto pasted = image::decode_image(pasted_png);
        ASSERT_TRUE(pasted) << pasted.error();
        EXPECT_EQ(pasted->width, original->width);
        EXPECT_EQ(pasted->height, original->height);
        // Pixels are compared and not file bytes: the pasted PNG is encoded anew, and two of the
        // three sources are not PNG at all. PNG is lossless, so the decoded values have to match
        // exactly.
        EXPECT_EQ(pasted->pixels, original->pixels);
    }
}

}  // namespace
