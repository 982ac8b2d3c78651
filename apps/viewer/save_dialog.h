#pragma once
// The save dialog of the exports: the platform's own file chooser where
// there is one (a portal), GTK's otherwise, opened in the export folder with
// a name from the time, and the path chosen handed on once the user saves.

#include <gtk/gtk.h>

#include <filesystem>
#include <functional>
#include <string>

namespace viewer {

// Nothing happens when the user cancels.
void askSavePath(GtkWindow *parent, const std::string &title, const std::filesystem::path &folder,
                 const std::string &suggestedName, std::function<void(const std::string &)> chosen);

}  // namespace viewer
