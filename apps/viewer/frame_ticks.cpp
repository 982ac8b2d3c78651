#include "apps/viewer/frame_ticks.h"

#include <utility>

namespace viewer {
namespace {

constexpr double kMicroseconds = 1e6;

}  // namespace

FrameTicks::FrameTicks(GtkWidget *widget, FrameWorker &worker) : widget_(widget), worker_(worker) {
    // The window may go before the ticks do; its callbacks go with it.
    g_object_add_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer *>(&widget_));
    startTicks();
}

FrameTicks::~FrameTicks() {
    if (widget_) {
        if (tick_) gtk_widget_remove_tick_callback(widget_, tick_);
        g_object_remove_weak_pointer(G_OBJECT(widget_), reinterpret_cast<gpointer *>(&widget_));
    }
    if (timer_) g_source_remove(timer_);
}

void FrameTicks::wake() {
    woken_ = true;
    startTicks();
}

void FrameTicks::follow(bool idle) {
    idle_ = idle;
    if (!idle) startTicks();
}

void FrameTicks::startTicks() {
    if (timer_) g_source_remove(timer_);
    timer_ = 0;
    if (widget_ && !tick_) tick_ = gtk_widget_add_tick_callback(widget_, onTick, this, nullptr);
}

void FrameTicks::startIdleTimer() {
    if (!timer_) timer_ = g_timeout_add(static_cast<guint>(kIdlePeriod * 1000), onIdleTimer, this);
}

gboolean FrameTicks::onTick(GtkWidget *, GdkFrameClock *clock, gpointer self) {
    auto *ticks = static_cast<FrameTicks *>(self);
    ticks->worker_.tick(static_cast<double>(gdk_frame_clock_get_frame_time(clock)) / kMicroseconds);
    // Once a message's frame has had its tick, an idle instrument lets the
    // frame clock rest.
    if (!ticks->idle_ || std::exchange(ticks->woken_, false)) return G_SOURCE_CONTINUE;
    ticks->tick_ = 0;
    ticks->startIdleTimer();
    return G_SOURCE_REMOVE;
}

gboolean FrameTicks::onIdleTimer(gpointer self) {
    auto *ticks = static_cast<FrameTicks *>(self);
    ticks->worker_.tick(static_cast<double>(g_get_monotonic_time()) / kMicroseconds);
    if (ticks->idle_) return G_SOURCE_CONTINUE;
    // Running again (a single capture armed from elsewhere, a unit back).
    ticks->timer_ = 0;
    ticks->startTicks();
    return G_SOURCE_REMOVE;
}

}  // namespace viewer
