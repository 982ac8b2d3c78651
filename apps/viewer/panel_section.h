#pragma once
// The side panel's building blocks, shared by the window and its control
// groups: a left-aligned label, and a titled group of rows with a label at
// the left of each control.

#include <gtk/gtk.h>

namespace viewer {

inline GtkWidget *panelLabel(const char *text, const char *cssClass = nullptr) {
    GtkWidget *widget = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(widget), 0);
    if (cssClass) gtk_widget_add_css_class(widget, cssClass);
    return widget;
}

struct PanelSection {
    GtkWidget *frame;
    GtkWidget *grid;
    int rows = 0;

    explicit PanelSection(const char *title, const char *cssClass = nullptr) {
        frame = gtk_frame_new(nullptr);
        GtkWidget *heading = panelLabel(title, cssClass ? cssClass : "section-title");
        gtk_frame_set_label_widget(GTK_FRAME(frame), heading);
        grid = gtk_grid_new();
        gtk_grid_set_row_spacing(GTK_GRID(grid), 4);
        gtk_grid_set_column_spacing(GTK_GRID(grid), 8);
        gtk_widget_set_margin_start(grid, 8);
        gtk_widget_set_margin_end(grid, 8);
        gtk_widget_set_margin_top(grid, 4);
        gtk_widget_set_margin_bottom(grid, 8);
        gtk_frame_set_child(GTK_FRAME(frame), grid);
    }
    void row(const char *name, GtkWidget *control) {
        gtk_grid_attach(GTK_GRID(grid), panelLabel(name), 0, rows, 1, 1);
        gtk_widget_set_hexpand(control, TRUE);
        gtk_grid_attach(GTK_GRID(grid), control, 1, rows, 1, 1);
        ++rows;
    }
    void wide(GtkWidget *control) {
        gtk_grid_attach(GTK_GRID(grid), control, 0, rows, 2, 1);
        ++rows;
    }
};

}  // namespace viewer
