/*
 * Opens a modal native save dialog and passes the chosen path to a callback. askSavePath returns
 * at once; onResponse runs later, when the user answers, and ends the dialog's life. The callback
 * travels between the two as a heap copy in the signal's data pointer.
 */
#include "apps/viewer/save_dialog.h"

#include <memory>
#include <system_error>

namespace viewer {
namespace {

using Chosen = std::function<void(const std::string &)>;

void onResponse(GtkNativeDialog *dialog, int response, gpointer data) {
    // Takes back the copy made in askSavePath, so it is freed on cancel as well as on save.
    std::unique_ptr<Chosen> chosen(static_cast<Chosen *>(data));
    std::string path;
    if (response == GTK_RESPONSE_ACCEPT) {
        if (GFile *file = gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog))) {
            // A file without a local path gives null here; `path` stays empty and the callback is
            // not called.
            if (char *local = g_file_get_path(file)) {
                path = local;
                g_free(local);
            }
            g_object_unref(file);
        }
    }
    gtk_native_dialog_destroy(dialog);
    g_object_unref(dialog);
    // Called last, once the dialog is gone.
    if (!path.empty()) (*chosen)(path);
}

}  // namespace

void askSavePath(GtkWindow *parent, const std::string &title, const std::filesystem::path &folder,
                 const std::string &suggestedName, Chosen chosen) {
    GtkFileChooserNative *dialog = gtk_file_chooser_native_new(
        title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    std::error_code failed;
    const std::filesystem::path absolute = std::filesystem::absolute(folder, failed);
    if (!failed) {
        GFile *start = g_file_new_for_path(absolute.c_str());
        gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), start, nullptr);
        g_object_unref(start);
    }
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(dialog), suggestedName.c_str());
    g_signal_connect(dialog, "response", G_CALLBACK(onResponse), new Chosen(std::move(chosen)));
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace viewer
