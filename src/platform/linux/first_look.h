#pragma once

// The first look of a page kept waiting in a window that is mapped but not yet seen (the overlay): a
// picture of the page as it waits, taken from its view, which the window draws itself while the view
// is not drawn. A screen-sized web view's first frame takes a few hundred milliseconds from the moment
// it is mapped; a window showing this picture appears in one frame of the compositor. The picture is
// the page's own rendering, so what the user sees first is what the page then draws over it, and the
// window stops drawing it as soon as the view's own frame shows the page there: drawn together, the
// translucent parts would darken twice.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

namespace platform::linux_desktop {

// Takes the picture of `view`'s page, which must be laid out at the window's size, and keeps the part
// that shows for `window` to draw from then on. `page` is the address the page waits with: only a use
// with the same address starts with this look. Nothing is kept when nothing of the page shows, when
// the view has no size yet, or when the window is put to use (or its look dropped) before the
// picture comes.
void take_first_look(GtkWindow* window, WebKitWebView* view, std::string page);

// Whether the window holds a first look of `page` taken at the size of `width` x `height` points: a
// page laid out at another size would put its look elsewhere.
[[nodiscard]] bool has_first_look(GtkWindow* window, std::string_view page, int width, int height);

// The view has been mapped: the window draws the look until the view shows the page where the look
// does, or for `at_latest_ms` at most (a page whose first frame differs, a view that never draws).
void hand_over_first_look(GtkWindow* window, guint at_latest_ms);

// The window no longer draws a first look; answers whether it held one, whose picture the window's
// contents keep until it has drawn again.
bool drop_first_look(GtkWindow* window);

}  // namespace platform::linux_desktop
