#include "apps/viewer/panel_wheel.h"

#include <cmath>

namespace viewer {
namespace {

gboolean scrollPanel(GtkEventControllerScroll *controller, double, double dy, gpointer) {
    GtkWidget *widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
    GtkWidget *panel = gtk_widget_get_ancestor(widget, GTK_TYPE_SCROLLED_WINDOW);
    if (!panel) return FALSE;
    GtkAdjustment *adjustment = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(panel));
    const bool wheel = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_WHEEL;
    // A notch moves as far as GTK's own scrolled windows do: the page to the power 2/3.
    const double notch = std::pow(gtk_adjustment_get_page_size(adjustment), 2.0 / 3.0);
    gtk_adjustment_set_value(adjustment,
                             gtk_adjustment_get_value(adjustment) + dy * (wheel ? notch : 1));
    return TRUE;
}

}  // namespace

void wheelScrollsPanel(GtkWidget *spin) {
    GtkEventController *wheel =
        gtk_event_controller_scroll_new(GTK_EVENT_CONTROLLER_SCROLL_VERTICAL);
    // Before the spin button's own handler, which would turn it.
    gtk_event_controller_set_propagation_phase(wheel, GTK_PHASE_CAPTURE);
    g_signal_connect(wheel, "scroll", G_CALLBACK(scrollPanel), nullptr);
    gtk_widget_add_controller(spin, wheel);
}

}  // namespace viewer
