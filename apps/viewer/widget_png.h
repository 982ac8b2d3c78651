#pragma once
// A widget as the window's renderer draws it, saved as PNG: the window's
// screenshots and the screen's export (the screen with the measurements
// under it, as the window shows them).

#include <gtk/gtk.h>

#include <string>

namespace viewer {

// Empty when written, else "cannot write PATH: REASON".
std::string saveWidgetPng(GtkWidget *widget, const std::string &path);

}  // namespace viewer
