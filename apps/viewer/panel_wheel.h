#pragma once
// The mouse wheel over a spin button of the side panel scrolls the panel, as
// it does over the rest of it: a value changes only when asked (its
// buttons, its keys, typing).

#include <gtk/gtk.h>

namespace viewer {

void wheelScrollsPanel(GtkWidget *spin);

}  // namespace viewer
