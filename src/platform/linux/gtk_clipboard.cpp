/*
 * Puts an image on the desktop clipboard as an offer that is turned into bytes only when another
 * program pastes. `set_image` wraps the pixels in a pixbuf, lists the image formats as targets and
 * registers `provide` and `release` with that pixbuf as their data. GTK then calls `provide` for a
 * paste and `release` when the offer ends, so the pixbuf's one reference belongs to the clipboard.
 * Pastes are answered from the main loop, which has to be running.
 */
#include "platform/linux/gtk_clipboard.h"

#include <gtk/gtk.h>

#include <memory>

namespace platform::linux_desktop {

namespace {

using platform::ClipboardError;

void free_pixels(guchar* /*pixels*/, gpointer image) {
    delete static_cast<image::RgbaImage*>(image);
}

// Wraps the pixels without copying them; the pixbuf owns the image from here on.
GdkPixbuf* pixbuf_from(image::RgbaImage rgba) {
    // On the heap the image outlives this call, and `free_pixels` gets its address back to delete
    // it.
    auto owned = std::make_unique<image::RgbaImage>(std::move(rgba));
    guchar* pixels = owned->pixels.data();
    const auto width = static_cast<int>(owned->width);
    const auto height = static_cast<int>(owned->height);
    GdkPixbuf* pixbuf = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, TRUE, 8, width, height, width * 4,
                                                 free_pixels, owned.get());
    // Without a pixbuf `free_pixels` never runs, so the image stays with `owned` and is freed
    // here.
    if (pixbuf) owned.release();
    return pixbuf;
}

void provide(GtkClipboard* /*clipboard*/, GtkSelectionData* selection, guint /*info*/, gpointer pixbuf) {
    gtk_selection_data_set_pixbuf(selection, static_cast<GdkPixbuf*>(pixbuf));
}

void release(GtkClipboard* /*clipboard*/, gpointer pixbuf) {
    g_object_unref(pixbuf);
}

}  // namespace

std::expected<void, ClipboardError> GtkImageClipboard::set_image(image::RgbaImage image) {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(ClipboardError{ClipboardError::Step::Access, "no display is open"});
    GtkClipboard* system_clipboard = gtk_clipboard_get_for_display(display, GDK_SELECTION_CLIPBOARD);
    if (!system_clipboard)
        return std::unexpected(ClipboardError{ClipboardError::Step::Access, "the display has no clipboard"});
    // Keeps the row size `width * 4` within an int: the largest width let through, 536870911,
    // makes rows of 2147483644 bytes.
    if (image.width > G_MAXINT / 4 || image.height > G_MAXINT / 4)
        return std::unexpected(ClipboardError{ClipboardError::Step::Copy, "the image is too large"});

    GdkPixbuf* pixbuf = pixbuf_from(std::move(image));
    if (!pixbuf) return std::unexpected(ClipboardError{ClipboardError::Step::Copy, "out of memory"});

    GtkTargetList* list = gtk_target_list_new(nullptr, 0);
    gtk_target_list_add_image_targets(list, 0, TRUE);
    int count = 0;
    GtkTargetEntry* targets = gtk_target_table_new_from_list(list, &count);
    gtk_target_list_unref(list);

    const bool owned =
        gtk_clipboard_set_with_data(system_clipboard, targets, static_cast<guint>(count), provide, release, pixbuf);
    if (owned) gtk_clipboard_set_can_store(system_clipboard, targets, count);
    gtk_target_table_free(targets, count);
    // A refused offer calls neither callback, so the reference is given up here.
    if (!owned) {
        g_object_unref(pixbuf);
        return std::unexpected(ClipboardError{ClipboardError::Step::Copy, "the clipboard refused the image"});
    }
    return {};
}

}  // namespace platform::linux_desktop
