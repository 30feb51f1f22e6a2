/*
 * Turns a list of menu entries into a GtkMenu, gives it to a subclass of the library's indicator,
 * and passes icon clicks and item picks to the callbacks in the options. create() fills one State,
 * and the signal handlers receive a raw pointer to it. Ids and hint labels are attached to the
 * menu items as object data, so describing the menu or activating an item works on the live
 * widgets, not on the entries they were built from. Before create() there is no menu: describing
 * gives an empty array and activating gives false.
 */
#include "tray_appindicator.h"

#include <gtk/gtk.h>
#include <libayatana-appindicator/app-indicator.h>

#include <cctype>
#include <filesystem>
#include <optional>

namespace platform::linux_desktop {

// Signal handlers and the indicator keep this object's address, so it must not move or go away
// while they can still run. It owns one reference to each GTK object that is not null.
struct AppIndicatorTray::State {
    // Kept whole because the callbacks in it, and the tooltip for the fallback icon, are needed
    // after create() has returned.
    TrayIconOptions options;
    AppIndicator* indicator = nullptr;
    GtkWidget* menu = nullptr;
    GtkAccelGroup* accelerators = nullptr;
};

namespace {

// The value under this key is the item's own copy of the entry id; the one below is a borrowed
// pointer to a label inside the item, set only on items that have a shortcut.
constexpr char kItemIdKey[] = "quorvix-tray-item-id";
constexpr char kHintKey[] = "quorvix-tray-item-hint";

// ---- The indicator, with a fallback icon that reports its mouse events -----------------------------

// GtkStatusIcon is deprecated in GTK 3, and it is exactly what the indicator library hands over when
// there is no StatusNotifier host: its events are the only clicks the program can ever see.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"

struct QuorvixIndicator {
    // GObject needs the parent struct as the first member, so that a pointer to this struct is
    // also a valid AppIndicator pointer.
    AppIndicator parent;
};

struct QuorvixIndicatorClass {
    AppIndicatorClass parent_class;
};

// Generates quorvix_indicator_get_type() and quorvix_indicator_parent_class, and expects the
// class_init and init functions below under exactly these names.
G_DEFINE_TYPE(QuorvixIndicator, quorvix_indicator, APP_INDICATOR_TYPE)

constexpr char kStateKey[] = "quorvix-tray-state";

// GDK numbers the buttons from 1. An extra button, 8 for instance, becomes None, and its event is
// still reported.
TrayIconEvent::Button button_of(guint button) {
    switch (button) {
        case 1:
            return TrayIconEvent::Button::Left;
        case 2:
            return TrayIconEvent::Button::Middle;
        case 3:
            return TrayIconEvent::Button::Right;
        default:
            return TrayIconEvent::Button::None;
    }
}

void report(const AppIndicatorTray::State& state, const TrayIconEvent& event) {
    if (state.options.on_icon_event) state.options.on_icon_event(event);
}

// The left click as the toolkit defines it. The library opens its menu from the same signal, and the
// menu then takes the pointer, so the button's release would never reach the icon itself.
void on_status_icon_activate(GtkStatusIcon*, gpointer data) {
    report(*static_cast<const AppIndicatorTray::State*>(data), {.kind = TrayIconEvent::Kind::Click,
                                                                .button = TrayIconEvent::Button::Left,
                                                                .state = TrayIconEvent::ButtonState::Up});
}

// Serves both the press and the release signal and tells them apart by the event type. A right
// click gives Click/Right/Down, then Click/Right/Up. GDK sends GDK_2BUTTON_PRESS after the
// ordinary second press, so a DoubleClick follows a Click/Down for that same press.
gboolean on_status_icon_button(GtkStatusIcon*, GdkEventButton* event, gpointer data) {
    const auto* state = static_cast<const AppIndicatorTray::State*>(data);
    TrayIconEvent reported{.button = button_of(event->button)};
    // A left release that does arrive is the click "activate" has already reported.
    if (event->type == GDK_BUTTON_RELEASE && event->button == 1) return FALSE;
    if (event->type == GDK_BUTTON_RELEASE) {
        reported.kind = TrayIconEvent::Kind::Click;
        reported.state = TrayIconEvent::ButtonState::Up;
    } else if (event->type == GDK_2BUTTON_PRESS) {
        reported.kind = TrayIconEvent::Kind::DoubleClick;
        reported.state = TrayIconEvent::ButtonState::Down;
    } else {
        reported.kind = TrayIconEvent::Kind::Click;
        reported.state = TrayIconEvent::ButtonState::Down;
    }
    report(*state, reported);
    // The library's own handling (its menu on a click) goes on as it would without us.
    return FALSE;
}

// Overrides the library's virtual method. The parent still makes the icon; this only adds the
// tooltip and the handlers. The library makes the call, so State cannot be an argument and is read
// from the indicator's object data.
GtkStatusIcon* quorvix_indicator_fallback(AppIndicator* indicator) {
    GtkStatusIcon* icon = APP_INDICATOR_CLASS(quorvix_indicator_parent_class)->fallback(indicator);
    auto* state = static_cast<AppIndicatorTray::State*>(g_object_get_data(G_OBJECT(indicator), kStateKey));
    // Without an icon or an attached State, the parent's result goes back as it came.
    if (icon != nullptr && state != nullptr) {
        gtk_status_icon_set_tooltip_text(icon, state->options.tooltip.c_str());
        g_signal_connect(icon, "activate", G_CALLBACK(on_status_icon_activate), state);
        g_signal_connect(icon, "button-press-event", G_CALLBACK(on_status_icon_button), state);
        g_signal_connect(icon, "button-release-event", G_CALLBACK(on_status_icon_button), state);
    }
    return icon;
}

#pragma GCC diagnostic pop

// Runs once for the type, when its class is first needed. From then on the library's calls to
// `fallback` on our indicator reach the override.
void quorvix_indicator_class_init(QuorvixIndicatorClass* klass) {
    APP_INDICATOR_CLASS(klass)->fallback = quorvix_indicator_fallback;
}

// Has nothing to set up, but G_DEFINE_TYPE refers to it, so it has to exist.
void quorvix_indicator_init(QuorvixIndicator*) {}

// ---- The menu ----------------------------------------------------------------------------------------

void on_item_activate(GtkMenuItem* item, gpointer data) {
    const auto* state = static_cast<const AppIndicatorTray::State*>(data);
    const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
    if (id != nullptr && state->options.on_menu_item) state->options.on_menu_item(id);
}

// "Ctrl+Shift+S" in GTK's own notation, "<Control><Shift>s".
std::string gtk_accelerator_text(std::string_view text) {
    // Each pass cuts off the part before the next '+' as a modifier; what is left without a '+' is
    // the key. "Ctrl+Shift+S" adds "<Control>", then "<Shift>", then "s". Modifier names are
    // matched case-sensitively, and an unlisted one is passed on in brackets: "Super+K" becomes
    // "<Super>k".
    std::string gtk;
    while (true) {
        const auto plus = text.find('+');
        const std::string_view part = text.substr(0, plus);
        if (plus == std::string_view::npos) {
            // std::tolower is undefined for negative values, and a plain char may be negative,
            // hence the cast to unsigned char first.
            for (const char c : part) gtk += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            return gtk;
        }
        if (part == "Ctrl" || part == "Control") {
            gtk += "<Control>";
        } else if (part == "Shift") {
            gtk += "<Shift>";
        } else if (part == "Alt") {
            gtk += "<Alt>";
        } else {
            gtk += "<" + std::string(part) + ">";
        }
        // Drops the '+' as well: with `plus` at 4, "Ctrl+Shift+S" becomes "Shift+S".
        text.remove_prefix(plus + 1);
    }
}

// An item whose shortcut is shown as the program writes it everywhere else ("Ctrl+Shift+S"). GTK's
// own accelerator label would write it "Shift+Ctrl+S", so the hint is a label of its own, dimmed
// like GTK's, at the right end of the item.
GtkWidget* item_with_hint(const std::string& label, const std::string& hint) {
    GtkWidget* item = gtk_menu_item_new();
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 24);
    GtkWidget* text = gtk_label_new(label.c_str());
    GtkWidget* shown_hint = gtk_label_new(hint.c_str());
    if (item == nullptr || row == nullptr || text == nullptr || shown_hint == nullptr) return nullptr;
    gtk_label_set_xalign(GTK_LABEL(text), 0.0F);
    gtk_label_set_xalign(GTK_LABEL(shown_hint), 1.0F);
    gtk_style_context_add_class(gtk_widget_get_style_context(shown_hint), "dim-label");
    // The text takes the spare width, which pushes the hint to the right edge. It must also stay
    // ahead of the hint among the row's children, because first_label() takes the first label it
    // meets as the item's text.
    gtk_box_pack_start(GTK_BOX(row), text, TRUE, TRUE, 0);
    gtk_box_pack_end(GTK_BOX(row), shown_hint, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(item), row);
    // Stored without a reference of its own: the label is a child within the item and lives as
    // long as the item holds it.
    g_object_set_data(G_OBJECT(item), kHintKey, shown_hint);
    return item;
}

// The keys still work while the menu is open, and the D-Bus menu export finds them among the item's
// accelerators; they are registered without GTK_ACCEL_VISIBLE because the item shows its own hint.
std::expected<void, std::string> add_shortcut(GtkWidget* item, GtkAccelGroup* accelerators, const std::string& text) {
    guint key = 0;
    GdkModifierType modifiers{};
    gtk_accelerator_parse(gtk_accelerator_text(text).c_str(), &key, &modifiers);
    // gtk_accelerator_parse has no return value; a key of 0 is how it says the text could not be
    // read.
    if (key == 0) return std::unexpected("cannot read the accelerator " + text);
    // Ties the keys to the item's "activate" signal, so pressing them ends in on_item_activate()
    // just like a click.
    gtk_widget_add_accelerator(item, "activate", accelerators, key, modifiers, GtkAccelFlags{});
    return {};
}

// Appends the entries in order and calls itself for a submenu. The first failure ends the whole
// build and is returned through each level; entries appended before it stay in `shell`.
std::expected<void, std::string> fill_menu(AppIndicatorTray::State& state, GtkMenuShell* shell,
                                           const std::vector<TrayMenuEntry>& entries) {
    for (const auto& entry : entries) {
        GtkWidget* widget = nullptr;
        switch (entry.kind) {
            case TrayMenuEntry::Kind::Separator:
                widget = gtk_separator_menu_item_new();
                break;
            case TrayMenuEntry::Kind::Submenu: {
                widget = gtk_menu_item_new_with_label(entry.label.c_str());
                GtkWidget* submenu = gtk_menu_new();
                if (widget == nullptr || submenu == nullptr)
                    return std::unexpected("cannot create the submenu " + entry.label);
                // Submenus share the top menu's accelerator group, the same one add_shortcut()
                // registers the keys in.
                gtk_menu_set_accel_group(GTK_MENU(submenu), state.accelerators);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
                if (auto filled = fill_menu(state, GTK_MENU_SHELL(submenu), entry.entries); !filled) return filled;
                break;
            }
            case TrayMenuEntry::Kind::Item:
                widget = entry.accelerator.empty() ? gtk_menu_item_new_with_label(entry.label.c_str())
                                                   : item_with_hint(entry.label, entry.accelerator);
                // Leaves only the switch; the null check after it turns this into the error, as it
                // does for a separator.
                if (widget == nullptr) break;
                // The item gets its own copy of the id and frees it with g_free when the item is
                // destroyed.
                g_object_set_data_full(G_OBJECT(widget), kItemIdKey, g_strdup(entry.id.c_str()), g_free);
                g_signal_connect(widget, "activate", G_CALLBACK(on_item_activate), &state);
                if (!entry.accelerator.empty()) {
                    if (auto added = add_shortcut(widget, state.accelerators, entry.accelerator); !added) return added;
                }
                break;
        }
        if (widget == nullptr) return std::unexpected("cannot create the menu entry " + entry.label);
        // The menu takes over the new widget's floating reference, so nothing has to be released
        // here.
        gtk_menu_shell_append(shell, widget);
    }
    return {};
}

// The first label inside a menu item: the item's own text, as the D-Bus menu export reads it too.
GtkLabel* first_label(GtkWidget* widget) {
    // Searches depth first. In an item with a hint the path is item, row, text label. A null
    // widget passes neither type check and gives nullptr.
    if (GTK_IS_LABEL(widget)) return GTK_LABEL(widget);
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    GtkLabel* found = nullptr;
    for (GList* node = children; node != nullptr && found == nullptr; node = node->next) {
        found = first_label(GTK_WIDGET(node->data));
    }
    // The list belongs to the caller but the widgets in it do not, so only the list is freed.
    g_list_free(children);
    return found;
}

std::string label_of(GtkMenuItem* item) {
    GtkLabel* label = first_label(gtk_bin_get_child(GTK_BIN(item)));
    return label != nullptr ? gtk_label_get_text(label) : "";
}

// The shortcut text the item shows beside its label, and whether its keys are registered with it.
std::optional<std::string> accelerator_shown(GtkMenuItem* item) {
    auto* hint = static_cast<GtkLabel*>(g_object_get_data(G_OBJECT(item), kHintKey));
    // Checks the label's own visible flag, not whether the menu is open on screen, so the answer
    // also holds for a closed menu.
    if (hint == nullptr || !gtk_widget_get_visible(GTK_WIDGET(hint))) return std::nullopt;
    GList* closures = gtk_widget_list_accel_closures(GTK_WIDGET(item));
    const bool has_keys = closures != nullptr;
    g_list_free(closures);
    if (!has_keys) return std::nullopt;
    return std::string(gtk_label_get_text(hint));
}

json::Value describe(GtkMenuShell* shell) {
    json::Value::Array entries;
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    for (GList* node = children; node != nullptr; node = node->next) {
        GtkWidget* widget = GTK_WIDGET(node->data);
        json::Value::Object entry;
        // Has to be tested first: a separator is also a GtkMenuItem and would otherwise be
        // described as an "item".
        if (GTK_IS_SEPARATOR_MENU_ITEM(widget)) {
            entry.emplace_back("kind", "separator");
        } else if (GTK_IS_MENU_ITEM(widget)) {
            GtkMenuItem* item = GTK_MENU_ITEM(widget);
            GtkWidget* submenu = gtk_menu_item_get_submenu(item);
            // An attached menu makes it a "submenu", even when that menu is empty; "entries" is
            // then an empty array.
            entry.emplace_back("kind", submenu != nullptr ? "submenu" : "item");
            entry.emplace_back("label", label_of(item));
            if (const auto* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey))) {
                entry.emplace_back("id", id);
            }
            entry.emplace_back("enabled", gtk_widget_get_sensitive(widget) != FALSE);
            if (auto shown = accelerator_shown(item)) entry.emplace_back("accelerator", *shown);
            if (submenu != nullptr) entry.emplace_back("entries", describe(GTK_MENU_SHELL(submenu)));
        }
        entries.emplace_back(std::move(entry));
    }
    g_list_free(children);
    return entries;
}

// Searches depth first in menu order, so with duplicate ids the first one wins. Submenu headers
// carry no id, which leads the search into their entries.
GtkMenuItem* find_item(GtkMenuShell* shell, std::string_view id) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(shell));
    GtkMenuItem* found = nullptr;
    for (GList* node = children; node != nullptr && found == nullptr; node = node->next) {
        if (!GTK_IS_MENU_ITEM(node->data)) continue;
        GtkMenuItem* item = GTK_MENU_ITEM(node->data);
        const auto* item_id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), kItemIdKey));
        if (item_id != nullptr && id == item_id) {
            found = item;
        } else if (GtkWidget* submenu = gtk_menu_item_get_submenu(item)) {
            found = find_item(GTK_MENU_SHELL(submenu), id);
        }
    }
    g_list_free(children);
    return found;
}

}  // namespace

AppIndicatorTray::AppIndicatorTray() : m_state(std::make_unique<State>()) {}

std::string AppIndicatorTray::installed_icon_path() {
    std::error_code error;
    // With the error_code overload a failure does not throw but gives an empty path, and the
    // result is then the relative "share/icons/...". Normally /opt/app/bin/program leads to
    // /opt/app/share/icons/...
    const auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    const auto share = program.parent_path().parent_path() / "share";
    return (share / "icons" / "hicolor" / "128x128" / "apps" / "quorvix-vidirir.png").string();
}

// create() can stop halfway, so each pointer is checked. m_state is destroyed only after this
// body, so the address the handlers hold is still valid during these releases.
AppIndicatorTray::~AppIndicatorTray() {
    if (m_state->indicator != nullptr) g_object_unref(m_state->indicator);
    if (m_state->menu != nullptr) g_object_unref(m_state->menu);
    if (m_state->accelerators != nullptr) g_object_unref(m_state->accelerators);
}

std::expected<void, std::string> AppIndicatorTray::create(TrayIconOptions options) {
    // Moved in before anything else, because fill_menu() and the signal handlers read the options
    // from State.
    m_state->options = std::move(options);
    if (!g_file_test(m_state->options.icon_path.c_str(), G_FILE_TEST_IS_REGULAR)) {
        return std::unexpected("the tray icon " + m_state->options.icon_path + " is missing");
    }
    m_state->accelerators = gtk_accel_group_new();
    m_state->menu = gtk_menu_new();
    if (m_state->menu == nullptr) return std::unexpected(std::string("cannot create the tray menu"));
    // A new menu has only a floating reference; sinking it makes it ours, which is what the
    // destructor later releases.
    g_object_ref_sink(m_state->menu);
    gtk_menu_set_accel_group(GTK_MENU(m_state->menu), m_state->accelerators);
    if (auto filled = fill_menu(*m_state, GTK_MENU_SHELL(m_state->menu), m_state->options.menu); !filled) return filled;
    // GTK 3 widgets start hidden. This shows the items with their labels and hints, and
    // accelerator_shown() relies on that flag.
    gtk_widget_show_all(m_state->menu);

    // The library makes its fallback icon later, from the event loop, once it finds no host.
    m_state->indicator = APP_INDICATOR(
        g_object_new(quorvix_indicator_get_type(), "id", "quorvix-vidirir", "category", "ApplicationStatus", nullptr));
    if (m_state->indicator == nullptr) return std::unexpected(std::string("cannot create the tray icon"));
    // Must be set before control returns to the event loop, where quorvix_indicator_fallback()
    // looks it up. No destroy function is given, as the indicator only borrows State.
    g_object_set_data(G_OBJECT(m_state->indicator), kStateKey, m_state.get());
    app_indicator_set_icon_full(m_state->indicator, m_state->options.icon_path.c_str(),
                                m_state->options.tooltip.c_str());
    app_indicator_set_title(m_state->indicator, m_state->options.tooltip.c_str());
    app_indicator_set_menu(m_state->indicator, GTK_MENU(m_state->menu));
    // An indicator starts as passive, which hosts hide, so it is made active once its icon, title
    // and menu are in place.
    app_indicator_set_status(m_state->indicator, APP_INDICATOR_STATUS_ACTIVE);
    return {};
}

json::Value AppIndicatorTray::describe_menu() const {
    if (m_state->menu == nullptr) return json::Value::Array{};
    return describe(GTK_MENU_SHELL(m_state->menu));
}

bool AppIndicatorTray::activate_item(std::string_view id) {
    if (m_state->menu == nullptr) return false;
    GtkMenuItem* item = find_item(GTK_MENU_SHELL(m_state->menu), id);
    if (item == nullptr) return false;
    // Emits the item's "activate" signal, so on_item_activate() has run by the time this returns.
    // True means the item was found, not that a callback was set.
    gtk_menu_item_activate(item);
    return true;
}

}  // namespace platform::linux_desktop
