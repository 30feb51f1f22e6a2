#include "dialogs_gtk.h"

#include <memory>
#include <vector>

#include "json/json.h"

namespace platform::linux_desktop {
namespace {

struct PendingDialog {
    DialogReply reply;
};

// Filters are [{name, extensions: ["png", …]}]; each extension matches in any letter case.
void add_filters(GtkFileChooser* chooser, const ShellArguments& args) {
    const json::Value* filters = args.value("filters");
    if (!filters || !filters->is_array()) return;
    for (const json::Value& entry : filters->as_array()) {
        ShellArguments filter_args{entry};
        const json::Value* extensions = filter_args.value("extensions");
        if (!extensions || !extensions->is_array()) continue;
        GtkFileFilter* filter = gtk_file_filter_new();
        gtk_file_filter_set_name(filter, filter_args.string("name").value_or("Files").c_str());
        for (const json::Value& extension : extensions->as_array()) {
            if (!extension.is_string()) continue;
            std::string pattern = "*.";
            for (char c : extension.as_string()) {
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
        gtk_file_chooser_add_filter(chooser, filter);
    }
}

std::string chosen_paths(GtkFileChooser* chooser, bool multiple) {
    if (!multiple) {
        char* path = gtk_file_chooser_get_filename(chooser);
        std::string result = path ? json::quote(path) : "null";
        g_free(path);
        return result;
    }
    json::Value::Array paths;
    GSList* files = gtk_file_chooser_get_filenames(chooser);
    for (GSList* item = files; item; item = item->next) {
        paths.emplace_back(std::string{static_cast<char*>(item->data)});
        g_free(item->data);
    }
    g_slist_free(files);
    return json::write(json::Value{std::move(paths)});
}

void on_file_chooser_response(GtkNativeDialog* native, int response, gpointer data) {
    std::unique_ptr<PendingDialog> pending{static_cast<PendingDialog*>(data)};
    bool multiple = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(native), "multiple")) != 0;
    std::string result =
        response == GTK_RESPONSE_ACCEPT ? chosen_paths(GTK_FILE_CHOOSER(native), multiple) : std::string{"null"};
    pending->reply(std::move(result));
    g_object_unref(native);
}

void run_file_chooser(GtkFileChooserNative* dialog, bool multiple, DialogReply reply) {
    g_object_set_data(G_OBJECT(dialog), "multiple", GINT_TO_POINTER(multiple ? 1 : 0));
    g_signal_connect(dialog, "response", G_CALLBACK(on_file_chooser_response), new PendingDialog{std::move(reply)});
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

struct PendingMessageBox {
    DialogReply reply;
    std::vector<std::string> labels;
};

void on_message_box_response(GtkDialog* box, int response, gpointer data) {
    std::unique_ptr<PendingMessageBox> pending{static_cast<PendingMessageBox*>(data)};
    bool pressed = response >= 0 && static_cast<std::size_t>(response) < pending->labels.size();
    pending->reply(pressed ? json::quote(pending->labels[static_cast<std::size_t>(response)]) : std::string{"null"});
    gtk_widget_destroy(GTK_WIDGET(box));
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const ShellArguments& args, DialogReply reply) {
    bool directory = args.boolean("directory").value_or(false);
    bool multiple = args.boolean("multiple").value_or(false);
    std::string title = args.string("title").value_or(directory ? "Choose Folder" : "Open");
    GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), multiple ? TRUE : FALSE);
    if (auto folder = args.string("defaultPath"))
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder->c_str());
    if (!directory) add_filters(GTK_FILE_CHOOSER(dialog), args);
    run_file_chooser(dialog, multiple, std::move(reply));
}

void show_save_dialog(GtkWindow* parent, const ShellArguments& args, DialogReply reply) {
    std::string title = args.string("title").value_or("Save");
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(dialog), TRUE);
    if (auto path = args.string("defaultPath")) {
        char* base = g_path_get_basename(path->c_str());
        if (g_path_is_absolute(path->c_str())) {
            char* folder = g_path_get_dirname(path->c_str());
            gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), folder);
            g_free(folder);
        }
        gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), base);
        g_free(base);
    }
    add_filters(GTK_FILE_CHOOSER(dialog), args);
    run_file_chooser(dialog, false, std::move(reply));
}

void show_message_box(GtkWindow* parent, const ShellArguments& args, DialogReply reply) {
    std::string kind = args.string("kind").value_or("info");
    GtkMessageType type = kind == "warning" ? GTK_MESSAGE_WARNING
                          : kind == "error" ? GTK_MESSAGE_ERROR
                                            : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(parent, GTK_DIALOG_MODAL, type, GTK_BUTTONS_NONE, "%s",
                                               args.string("title").value_or("Quorvix").c_str());
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                             args.string("message").value_or("").c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), args.string("title").value_or("Quorvix").c_str());

    // Buttons come as labels in the order they are shown; each answers its own label.
    std::vector<std::string> labels;
    if (const json::Value* buttons = args.value("buttons"); buttons && buttons->is_array()) {
        for (const json::Value& label : buttons->as_array()) {
            if (label.is_string()) labels.push_back(label.as_string());
        }
    }
    if (labels.empty()) labels.push_back("OK");
    for (std::size_t i = 0; i < labels.size(); ++i)
        gtk_dialog_add_button(GTK_DIALOG(dialog), labels[i].c_str(), static_cast<int>(i));
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(labels.size() - 1));
    auto* pending = new PendingMessageBox{std::move(reply), std::move(labels)};
    g_signal_connect(dialog, "response", G_CALLBACK(on_message_box_response), pending);
    gtk_widget_show_all(dialog);
}

}  // namespace platform::linux_desktop
