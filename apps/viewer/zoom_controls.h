#pragma once
// The zoom and position of a stopped capture, from the keyboard and the
// mouse over the screen:
//   +, -          zoom in or out a step about the screen's centre
//   0             the whole screen again, as the SDK draws it
//   Shift+Left/Right   a tenth of the screen earlier or later
//   Home, End     the start or the end of the record
//   wheel         zoom in or out about the pointer; with Shift (or sideways) pan
//   middle drag   pan with the pointer
// On a running screen, in roll mode and in the XY and spectrum views they
// do nothing and leave the events to others; the keys are the window's, so
// a text entry that takes them keeps them.

#include <gtk/gtk.h>

#include <functional>

#include "apps/screen/zoom.h"
#include "apps/viewer/frame_producer.h"

namespace viewer {

struct ZoomHost {
    // The frame on the screen, null before the first.
    std::function<const Frame *()> frame;
    // The zoom of the window's settings (the frame's may lag behind them).
    std::function<demo::Zoom()> current;
    // Takes a new zoom into the window's settings and posts them.
    std::function<void(const demo::Zoom &)> apply;
};

// Attaches the controls to the window (keys) and its drawing area (wheel,
// drag, pointer); they live as long as the area.
void attachZoomControls(GtkWidget *window, GtkWidget *area, ZoomHost host);

}  // namespace viewer
