#pragma once
// The Time/div list's labels follow what the screen spans: they change with
// the channel mode and the record length, while the timebase chosen stays.

#include <gtk/gtk.h>

#include <string>
#include <vector>

namespace viewer {

// A drop-down made from strings takes the new labels in place of its own;
// its selection stays where it was. Nothing when they are the same.
void relabel(GtkWidget *dropDown, const std::vector<std::string> &labels);
// The label of the item chosen; empty when none is.
std::string selectedLabel(GtkWidget *dropDown);

}  // namespace viewer
