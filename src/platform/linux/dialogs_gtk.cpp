/*
 * Shows GTK file choosers and message boxes without waiting for the answer: each show function
 * returns once the dialog is up, and the caller's callback runs later from the main loop. Until
 * then the callback lives in a heap object passed to the response signal as its data. The response
 * handler takes that object over, reports the choice, and lets go of the dialog last. Opening and
 * saving share one path for this, and an answer without a choice is reported as an empty optional.
 */
#include "dialogs_gtk.h"

#include <memory>
#include <vector>

namespace platform::linux_desktop {
namespace {

using ChosenPaths = std::function<void(std::optional<std::vector<std::string>> paths)>;

// Allocated in run_file_chooser and freed by on_file_chooser_response, so that handler must run
// only once for each dialog.
struct PendingDialog {
    ChosenPaths chosen;
};

// Each extension matches in any letter case.
void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
    for (const FileFilter& entry : filters) {
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, entry.name.c_str());
        for (const std::string& extension : entry.extensions) {
            // File patterns are case-sensitive, so each letter becomes a pair in brackets: mp3
            // gives *.[mM][pP]3.
            std::string pattern = "*.";
            for (char c : extension) {
                if (g_ascii_isalpha(c)) {
                    pattern += '[';
                    pattern += g_ascii_tolower(c);
                    pattern += g_ascii_toupper(c);
                    pattern += ']';
                } else {
                    pattern += c;
                }
            }
            gtk_file_filter_add_pattern(filter, pattern.c_str());
        }
        // The chooser takes over the new filter's floating reference, so nothing is released here.
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

std::vector<std::string> chosen_paths(GtkFileChooser* chooser, bool multiple) {
    std::vector<std::string> paths;
    if (!multiple) {
        // GTK hands over a newly allocated string, or null when the choice has no local path; null
        // leaves the list empty, and g_free accepts it.
        char* path = gtk_file_chooser_get_filename(chooser);
        if (path) paths.emplace_back(path);
        g_free(path);
        return paths;
    }
    // The caller owns both the list and its strings: each string is freed once copied, the list
    // nodes after the loop.
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item; item = item->next) {
        paths.emplace_back(static_cast<char*>(item->data));
        g_free(item->data);
    }
    g_slist_free(files);
    return paths;
}

void on_file_chooser_response(GtkNativeDialog* native, int response, gpointer data) {
    // Taking ownership first means the callback object is freed on every way out of the handler.
    std::unique_ptr<PendingDialog> pending{static_cast<PendingDialog*>(data)};
    bool multiple = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(native), "multiple")) != 0;
    std::optional<std::vector<std::string>> paths;
    // The paths are copied out while the dialog still exists. Any response other than accept
    // leaves the optional empty, which tells a cancelled dialog from an accepted one.
    if (response == GTK_RESPONSE_ACCEPT) paths = chosen_paths(GTK_FILE_CHOOSER(native), multiple);
    pending->chosen(std::move(paths));
    // Drops the reference that gtk_file_chooser_native_new gave to its caller, so the dialog must
    // not be used after this.
    g_object_unref(native);
}

void run_file_chooser(GtkFileChooserNative* dialog, bool multiple, ChosenPaths chosen) {
    // The signal passes only one data pointer, so the flag travels on the dialog itself, where the
    // response handler reads it back.
    g_object_set_data(G_OBJECT(dialog), "multiple", GINT_TO_POINTER(multiple ? 1 : 0));
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_chooser_response), new PendingDialog{std::move(chosen)});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// Response ids are indexes into labels. The labels are a copy because the caller's options may be
// gone by the time a button is pressed.
struct PendingMessageBox {
    std::function<void(std::optional<std::string> button)> pressed;
    std::vector<std::string> labels;
};

void on_message_box_response(GtkDialog* box, int response, gpointer data) {
    std::unique_ptr<PendingMessageBox> pending{static_cast<PendingMessageBox*>(data)};
    // Closing the box without a button yields one of GTK's negative response ids, which must not
    // be used as an index; it is reported as no button.
    bool pressed = response >= 0 && static_cast<std::size_t>(response) < pending->labels.size();
    pending->pressed(pressed ? std::optional{pending->labels[static_cast<std::size_t>(response)]} : std::nullopt);
    gtk_widget_destroy(GTK_WIDGET(box));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options,
                      std::function<void(std::optional<std::vector<std::string>> paths)> chosen) {
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        options.title.c_str(), parent,
        options.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), options.multiple ? TRUE : FALSE);
    if (options.default_path)
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), options.default_path->c_str());
    // Filters match file names, so they are left out when a folder is to be picked.
    if (!options.directory) add_filters(GTK_FILE_CHOOSER(dialog), options.filters);
    run_file_chooser(dialog, options.multiple, std::move(chosen));
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options,
                      std::function<void(std::optional<std::string> path)> chosen) {
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(options.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    // An absolute default such as /tmp/shot.png opens /tmp with shot.png as the suggested name. A
    // bare shot.png sets only the name, and the chooser picks the folder.
    if (const auto& path = options.default_path) {
        char* base = g_path_get_basename(path->c_str());
        if (g_path_is_absolute(path->c_str())) {
            char* folder = g_path_get_dirname(path->c_str());
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
            g_free(folder);
        }
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), base);
        g_free(base);
    }
    add_filters(GTK_FILE_CHOOSER(dialog), options.filters);
    // Fits the shared list callback to a single path: a cancelled dialog and an accepted one
    // without a path both arrive as nullopt.
    run_file_chooser(dialog, false, [chosen = std::move(chosen)](std::optional<std::vector<std::string>> paths) {
        chosen(paths && !paths->empty() ? std::optional{std::move(paths->front())} : std::nullopt);
    });
}

void show_message_box(GtkWindow* parent, const MessageBoxOptions& options,
                      std::function<void(std::optional<std::string> button)> pressed) {
    GtkMessageType type = options.kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                          : options.kind == MessageKind::Error ? GTK_MESSAGE_ERROR
                                                               : GTK_MESSAGE_INFO;
    // GTK treats this argument as a printf format, so the title goes through %s; a percent sign in
    // it would otherwise be read as a directive. The same holds for the message below.
    GtkWidget* dialog =
        gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s", options.title.c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", options.message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), options.title.c_str());

    // Buttons come as labels in the order they are shown; each answers its own label.
    const std::vector<std::string>& labels = options.buttons;
    for (std::size_t i = 0; i < labels.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), labels[i].c_str(), static_cast<int>(i));
    // Enter picks the last button: with three labels that is id 2.
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(labels.size()) - 1);
    auto* pending = new PendingMessageBox{std::move(pressed), labels};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_box_response), pending);
    gtk_widget_show_all(dialog);
}

}  // namespace platform::linux_desktop
