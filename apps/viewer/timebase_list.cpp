/*
 * Swaps the labels of a drop-down while keeping its selected index, and reads back the label
 * chosen. Both functions expect a GtkStringList as the model and leave another kind alone: relabel
 * returns, selectedLabel gives an empty string.
 */
#include "apps/viewer/timebase_list.h"

namespace viewer {

void relabel(GtkWidget *dropDown, const std::vector<std::string> &labels) {
    GListModel *model = gtk_drop_down_get_model(GTK_DROP_DOWN(dropDown));
    if (!GTK_IS_STRING_LIST(model)) return;
    GtkStringList *list = GTK_STRING_LIST(model);
    const auto count = static_cast<guint>(labels.size());
    bool same = g_list_model_get_n_items(model) == count;
    for (guint i = 0; same && i < count; ++i)
        same = labels[i] == gtk_string_list_get_string(list, i);
    if (same) return;
    const guint selected = gtk_drop_down_get_selected(GTK_DROP_DOWN(dropDown));
    std::vector<const char *> strings;
    for (const std::string &label : labels) strings.push_back(label.c_str());
    strings.push_back(nullptr);
    gtk_string_list_splice(list, 0, g_list_model_get_n_items(model), strings.data());
    // Replacing the items can move the selection, so the old index is set again if the new list
    // reaches it.
    if (selected < count) gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown), selected);
}

std::string selectedLabel(GtkWidget *dropDown) {
    GListModel *model = gtk_drop_down_get_model(GTK_DROP_DOWN(dropDown));
    const guint selected = gtk_drop_down_get_selected(GTK_DROP_DOWN(dropDown));
    // With nothing selected GTK returns the largest guint, which the range test catches.
    if (!GTK_IS_STRING_LIST(model) || selected >= g_list_model_get_n_items(model)) return {};
    return gtk_string_list_get_string(GTK_STRING_LIST(model), selected);
}

}  // namespace viewer
