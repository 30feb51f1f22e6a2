#include "first_look.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "platform/first_look_area.h"

namespace platform::linux_desktop {
namespace {

constexpr const char* first_look_key = "quorvix-first-look";
// Which picture the window waits for: one that comes after the window was put to use, or after a
// newer one was asked for, is not its look any more.
constexpr const char* awaited_look_key = "quorvix-awaited-first-look";
guint last_look_asked = 0;

struct FirstLook {
    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    std::string page;
    // The size of the view the picture was taken of, in points.
    int width = 0, height = 0;
    cairo_surface_t* picture = nullptr;
    // Where the picture goes in the window, and the point where the view's frame shows the page too.
    double x = 0, y = 0, probe_x = 0, probe_y = 0;
    gulong draw_handler = 0;
    guint deadline = 0;
    bool handing_over = false;

    ~FirstLook() {
        if (deadline != 0) g_source_remove(deadline);
        if (draw_handler != 0) g_signal_handler_disconnect(window, draw_handler);
        if (picture != nullptr) cairo_surface_destroy(picture);
    }
};

FirstLook* look_of(GtkWindow* window) {
    return static_cast<FirstLook*>(g_object_get_data(G_OBJECT(window), first_look_key));
}

// Whether what the view has just drawn covers the probe point: the first frame of its page is on
// the screen. Read back from the window's paint buffer, one pixel.
bool view_shows_page(cairo_t* cr, const FirstLook& look) {
    if (!cairo_in_clip(cr, look.probe_x, look.probe_y)) return false;
    double x = look.probe_x, y = look.probe_y;
    cairo_user_to_device(cr, &x, &y);
    cairo_surface_t* target = cairo_get_target(cr);
    // The buffer's own pixels lie at its device scale and offset from the device space.
    double offset_x = 0, offset_y = 0, scale_x = 1, scale_y = 1;
    cairo_surface_get_device_offset(target, &offset_x, &offset_y);
    cairo_surface_get_device_scale(target, &scale_x, &scale_y);
    const cairo_rectangle_int_t pixel{static_cast<int>(std::floor(x * scale_x + offset_x)),
                                      static_cast<int>(std::floor(y * scale_y + offset_y)), 1, 1};
    cairo_surface_t* read = cairo_surface_map_to_image(target, &pixel);
    bool shown = true;
    if (cairo_surface_status(read) == CAIRO_STATUS_SUCCESS &&
        cairo_image_surface_get_format(read) == CAIRO_FORMAT_ARGB32) {
        cairo_surface_flush(read);
        std::uint32_t argb = 0;
        std::memcpy(&argb, cairo_image_surface_get_data(read), sizeof argb);
        shown = (argb >> 24) != 0;
    }
    // A buffer that cannot be read, or has no alpha, tells nothing: the view is trusted to be drawn.
    cairo_surface_unmap_image(target, read);
    return shown;
}

// Drawn after the window's own drawing, its view's included.
gboolean draw_look(GtkWidget* widget, cairo_t* cr, gpointer data) {
    auto* look = static_cast<FirstLook*>(data);
    if (look->handing_over && gtk_widget_get_mapped(GTK_WIDGET(look->view)) && view_shows_page(cr, *look)) {
        drop_first_look(GTK_WINDOW(widget));
        return FALSE;
    }
    cairo_save(cr);
    cairo_set_source_surface(cr, look->picture, look->x, look->y);
    cairo_paint(cr);
    cairo_restore(cr);
    return FALSE;
}

struct Taking {
    GWeakRef window;
    WebKitWebView* view;
    std::string page;
    guint asked = 0;
};

// The part of the view's picture that shows, copied out of it: the rest, a screen's worth of
// transparent pixels, is not kept.
void on_snapshot(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Taking> taking{static_cast<Taking*>(data)};
    GError* error = nullptr;
    cairo_surface_t* shot = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, &error);
    GtkWindow* window = GTK_WINDOW(g_weak_ref_get(&taking->window));
    g_weak_ref_clear(&taking->window);
    if (shot == nullptr) {
        g_clear_error(&error);
        if (window != nullptr) g_object_unref(window);
        return;
    }
    if (window != nullptr && GPOINTER_TO_UINT(g_object_get_data(G_OBJECT(window), awaited_look_key)) != taking->asked) {
        g_object_unref(window);
        window = nullptr;
    }
    if (window != nullptr) g_object_set_data(G_OBJECT(window), awaited_look_key, nullptr);
    if (window != nullptr && cairo_surface_get_type(shot) == CAIRO_SURFACE_TYPE_IMAGE &&
        cairo_image_surface_get_format(shot) == CAIRO_FORMAT_ARGB32) {
        cairo_surface_flush(shot);
        const int width = cairo_image_surface_get_width(shot);
        const int height = cairo_image_surface_get_height(shot);
        const int stride = cairo_image_surface_get_stride(shot) / 4;
        const auto* pixels = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(shot));
        const auto area =
            find_look_area(std::span{pixels, static_cast<std::size_t>(stride) * static_cast<std::size_t>(height)},
                           width, height, stride);
        if (area) {
            // The picture is in device pixels, whatever device scale it carries (none, here, on a
            // display the toolkit scales by 2): its size against the view's in points says the scale.
            const int view_width = gtk_widget_get_allocated_width(GTK_WIDGET(taking->view));
            const int view_height = gtk_widget_get_allocated_height(GTK_WIDGET(taking->view));
            const double scale_x = view_width > 0 ? static_cast<double>(width) / view_width : 1;
            const double scale_y = view_height > 0 ? static_cast<double>(height) / view_height : 1;
            cairo_surface_t* part = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, area->width, area->height);
            // Copied pixel for pixel; drawn into the window at the scale the picture was taken at.
            cairo_surface_set_device_scale(shot, 1, 1);
            cairo_t* copy = cairo_create(part);
            cairo_set_operator(copy, CAIRO_OPERATOR_SOURCE);
            cairo_set_source_surface(copy, shot, -area->x, -area->y);
            cairo_paint(copy);
            cairo_destroy(copy);
            cairo_surface_set_device_scale(part, scale_x, scale_y);
            auto* look = new FirstLook{.window = window,
                                       .view = taking->view,
                                       .page = std::move(taking->page),
                                       .width = view_width,
                                       .height = view_height,
                                       .picture = part,
                                       .x = area->x / scale_x,
                                       .y = area->y / scale_y,
                                       .probe_x = (area->probe_x + 0.5) / scale_x,
                                       .probe_y = (area->probe_y + 0.5) / scale_y};
            look->draw_handler = g_signal_connect_after(window, "draw", G_CALLBACK(draw_look), look);
            g_object_set_data_full(G_OBJECT(window), first_look_key, look,
                                   [](gpointer data) { delete static_cast<FirstLook*>(data); });
            gtk_widget_queue_draw(GTK_WIDGET(window));
        }
    }
    cairo_surface_destroy(shot);
    if (window != nullptr) g_object_unref(window);
}

}  // namespace

void take_first_look(GtkWindow* window, WebKitWebView* view, std::string page) {
    drop_first_look(window);
    // Not laid out yet, the picture would show the page at no size: such a use begins without a look.
    if (gtk_widget_get_allocated_width(GTK_WIDGET(view)) <= 1) return;
    auto* taking = new Taking{.window = {}, .view = view, .page = std::move(page), .asked = ++last_look_asked};
    g_weak_ref_init(&taking->window, window);
    g_object_set_data(G_OBJECT(window), awaited_look_key, GUINT_TO_POINTER(taking->asked));
    webkit_web_view_get_snapshot(view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_TRANSPARENT_BACKGROUND,
                                 nullptr, on_snapshot, taking);
}

bool has_first_look(GtkWindow* window, std::string_view page, int width, int height) {
    const FirstLook* look = look_of(window);
    return look != nullptr && look->page == page && look->width == width && look->height == height;
}

void hand_over_first_look(GtkWindow* window, guint at_latest_ms) {
    FirstLook* look = look_of(window);
    if (look == nullptr) return;
    look->handing_over = true;
    look->deadline = g_timeout_add(
        at_latest_ms,
        [](gpointer data) -> gboolean {
            auto* look = static_cast<FirstLook*>(data);
            look->deadline = 0;
            drop_first_look(look->window);
            return G_SOURCE_REMOVE;
        },
        look);
    gtk_widget_queue_draw(GTK_WIDGET(window));
}

bool drop_first_look(GtkWindow* window) {
    g_object_set_data(G_OBJECT(window), awaited_look_key, nullptr);
    if (look_of(window) == nullptr) return false;
    g_object_set_data(G_OBJECT(window), first_look_key, nullptr);
    gtk_widget_queue_draw(GTK_WIDGET(window));
    return true;
}

}  // namespace platform::linux_desktop
