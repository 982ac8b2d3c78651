/*
 * Turns keys, wheel steps and middle-button drags into a new zoom for a stopped capture. The
 * handlers share one heap-allocated state, which holds the host's callbacks, the last pointer
 * position and the zoom a drag began with. Each action first asks for a stopped frame, takes its
 * screen width and scope options, computes a zoom from the host's current one or from the drag's
 * start, and hands it to the host's apply. Without such a frame nothing is applied.
 */
#include "apps/viewer/zoom_controls.h"

#include <optional>

namespace viewer {
namespace {

constexpr double kPanStep = 0.1;   // screens, a key press or a wheel step
constexpr double kFarAway = 1e12;  // screens: to an end of the record

// pointerX is in the drawing area's pixels and counts only while pointerInside is set; dragStart
// is the zoom that a drag's offsets are measured from.
struct Controls {
    ZoomHost host;
    double pointerX = 0;
    bool pointerInside = false;
    demo::Zoom dragStart;
};

// The frame whose screen the controls act on: a stopped capture's traces.
const Frame *stoppedFrame(const Controls &c) {
    // The frame callback may be empty or return null. The width test below also protects the
    // divisions by the screen width in the pointer and drag code.
    const Frame *frame = c.host.frame ? c.host.frame() : nullptr;
    if (!frame || frame->settings.running || rollMode(frame->settings) ||
        frame->settings.view != View::Traces || frame->screen.width <= 0)
        return nullptr;
    return frame;
}

const demo::Options &optionsOf(const Frame &frame) { return frame.settings.scope; }

// Where the pointer lies across the screen, when it is over it.
std::optional<double> pointerFraction(const Controls &c, const Frame &frame) {
    if (!c.pointerInside) return std::nullopt;
    // With the screen's left edge at 50 and a width of 400, a pointer at 150 gives 0.25. The
    // margins beside the screen give a value below 0 or above 1 and count as no pointer.
    const double fraction = (c.pointerX - frame.screen.left) / frame.screen.width;
    if (fraction < 0 || fraction > 1) return std::nullopt;
    return fraction;
}

// Positive steps zoom in and negative ones zoom out, so at most one of the two loops runs. The
// result is applied once, after the last step.
bool zoomBy(Controls &c, int steps, std::optional<double> about) {
    const Frame *frame = stoppedFrame(c);
    if (!frame) return false;
    const double pixels = frame->screen.width;
    // Starts from the settings' zoom, not the frame's: several quick key presses then add up even
    // while the frame shown is still an older one.
    demo::Zoom zoom = c.host.current();
    for (int i = 0; i < steps; ++i) zoom = demo::zoomedIn(optionsOf(*frame), zoom, pixels, about);
    for (int i = 0; i > steps; --i) zoom = demo::zoomedOut(optionsOf(*frame), zoom, pixels, about);
    c.host.apply(zoom);
    return true;
}

bool panBy(Controls &c, double screens) {
    const Frame *frame = stoppedFrame(c);
    if (!frame) return false;
    c.host.apply(demo::panned(optionsOf(*frame), c.host.current(), screens, frame->screen.width));
    return true;
}

// TRUE stops the event here and FALSE passes it on, so a key that changes nothing because no
// stopped frame is shown stays available to other handlers.
gboolean onKey(GtkEventControllerKey *, guint key, guint, GdkModifierType state, gpointer data) {
    auto &c = *static_cast<Controls *>(data);
    const bool shift = (state & GDK_SHIFT_MASK) != 0;
    switch (key) {
    case GDK_KEY_plus:
    // The equals key counts as plus, so layouts that have both on one key need no Shift.
    case GDK_KEY_equal:
    case GDK_KEY_KP_Add: return zoomBy(c, 1, std::nullopt);
    case GDK_KEY_minus:
    case GDK_KEY_KP_Subtract: return zoomBy(c, -1, std::nullopt);
    case GDK_KEY_0:
    case GDK_KEY_KP_0:
        if (!stoppedFrame(c)) return FALSE;
        c.host.apply({});
        return TRUE;
    // Without Shift the pan is not evaluated and the arrow goes on to other handlers.
    case GDK_KEY_Left: return shift && panBy(c, -kPanStep);
    case GDK_KEY_Right: return shift && panBy(c, kPanStep);
    case GDK_KEY_Home: return panBy(c, -kFarAway);
    case GDK_KEY_End: return panBy(c, kFarAway);
    default: return FALSE;
    }
}

gboolean onScroll(GtkEventControllerScroll *controller, double dx, double dy, gpointer data) {
    auto &c = *static_cast<Controls *>(data);
    const Frame *frame = stoppedFrame(c);
    if (!frame) return FALSE;
    const GdkModifierType state =
        gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(controller));
    // A sideways movement wins over a vertical one. Shift with dy = 1 pans 0.1 screens later, as
    // Shift+Right does.
    if ((state & GDK_SHIFT_MASK) != 0 || dx != 0) return panBy(c, (dx != 0 ? dx : dy) * kPanStep);
    if (dy == 0) return FALSE;
    return zoomBy(c, dy < 0 ? 1 : -1, pointerFraction(c, *frame));
}

void onMotion(GtkEventControllerMotion *, double x, double, gpointer data) {
    auto &c = *static_cast<Controls *>(data);
    c.pointerX = x;
    c.pointerInside = true;
}

void onLeave(GtkEventControllerMotion *, gpointer data) {
    static_cast<Controls *>(data)->pointerInside = false;
}

void onDragBegin(GtkGestureDrag *, double, double, gpointer data) {
    auto &c = *static_cast<Controls *>(data);
    // Kept for the whole drag, since the updates report their offset from the drag's beginning.
    if (stoppedFrame(c)) c.dragStart = c.host.current();
}

// The offset is the total since the drag began, so each update pans from dragStart; panning from
// the current zoom would add the earlier movement again. On a screen 400 pixels wide, 100 pixels
// to the right is -0.25 screens.
void onDragUpdate(GtkGestureDrag *, double offsetX, double, gpointer data) {
    auto &c = *static_cast<Controls *>(data);
    const Frame *frame = stoppedFrame(c);
    if (!frame) return;
    // The record follows the pointer: a drag to the right shows earlier times.
    c.host.apply(demo::panned(optionsOf(*frame), c.dragStart, -offsetX / frame->screen.width,
                              frame->screen.width));
}

}  // namespace

void attachZoomControls(GtkWidget *window, GtkWidget *area, ZoomHost host) {
    auto *controls = new Controls{std::move(host), 0, false, {}};
    // The area owns the state and deletes it when it is finalized; the handlers below borrow the
    // same pointer.
    g_object_set_data_full(G_OBJECT(area), "zoom-controls", controls,
                           [](gpointer data) { delete static_cast<Controls *>(data); });

    GtkEventController *keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKey), controls);
    gtk_widget_add_controller(window, keys);

    // Both axes are needed for sideways panning, and the discrete flag makes the deltas wheel
    // steps, which the step arithmetic in onScroll counts on.
    GtkEventController *scroll =
        gtk_event_controller_scroll_new(static_cast<GtkEventControllerScrollFlags>(
            GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES | GTK_EVENT_CONTROLLER_SCROLL_DISCRETE));
    g_signal_connect(scroll, "scroll", G_CALLBACK(onScroll), controls);
    gtk_widget_add_controller(area, scroll);

    GtkEventController *motion = gtk_event_controller_motion_new();
    g_signal_connect(motion, "motion", G_CALLBACK(onMotion), controls);
    g_signal_connect(motion, "leave", G_CALLBACK(onLeave), controls);
    gtk_widget_add_controller(area, motion);

    GtkGesture *drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_MIDDLE);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(onDragBegin), controls);
    g_signal_connect(drag, "drag-update", G_CALLBACK(onDragUpdate), controls);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(drag));
}

}  // namespace viewer
