#pragma once
// The window's frame clock driving the worker: a tick callback hands each
// frame's time over while the instrument runs. While it is idle (stopped, or
// the unit away) the callback is removed, so that the frame clock can rest,
// and a slow timer hands the time over instead, on the same monotonic clock.

#include <gtk/gtk.h>

#include "apps/viewer/frame_worker.h"

namespace viewer {

class FrameTicks {
public:
    FrameTicks(GtkWidget *widget, FrameWorker &worker);
    ~FrameTicks();
    FrameTicks(const FrameTicks &) = delete;
    FrameTicks &operator=(const FrameTicks &) = delete;

    // A message was posted: its frame comes on the next tick.
    void wake();
    // What the last frame said of the instrument.
    void follow(bool idle);

private:
    static gboolean onTick(GtkWidget *widget, GdkFrameClock *clock, gpointer self);
    static gboolean onIdleTimer(gpointer self);
    void startTicks();
    void startIdleTimer();

    GtkWidget *widget_;
    FrameWorker &worker_;
    guint tick_ = 0;
    guint timer_ = 0;
    bool idle_ = false;
    bool woken_ = false;  // a message since the last tick
};

}  // namespace viewer
