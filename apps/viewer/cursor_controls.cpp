/*
 * Builds the cursor section of the viewer and lets the mouse and the keys move cursors on the
 * screen area. No cursor state is kept here: each user action is sent as a setting name and a text
 * value through the change hook, and sync() brings the widgets in line with the settings. While
 * sync() writes to the widgets, syncing_ silences their signals, so an update from outside is not
 * reported back as a user's change. Dragging and keys share the selected cursor, because taking
 * hold of a line also selects it.
 */
#include "apps/viewer/cursor_controls.h"

#include <algorithm>
#include <cmath>

#include "apps/viewer/cursor_settings.h"

namespace viewer {
namespace {

// A press this close to a cursor's line takes it.
constexpr double kGrabPixels = 8;
// Dragged places are kept to a hundredth of a division.
constexpr double kDragResolution = 100;

// These three arrays run in parallel with shown_, and sync() lists its flags in the same order:
// time, CH1, CH2. A change to one needs the same change in the others.
constexpr const char *kShownSettings[] = {"cursors-time", "cursors-ch1", "cursors-ch2"};
constexpr const char *kShownLabels[] = {"Time", "CH1 volts", "CH2 volts"};
constexpr const char *kShownClasses[] = {nullptr, "ch1", "ch2"};
// NULL-terminated, as gtk_drop_down_new_from_strings reads it.
constexpr const char *kCursorLabels[demo::kCursorCount + 1] = {
    "T1", "T2", "CH1 V1", "CH1 V2", "CH2 V1", "CH2 V2", nullptr};

demo::ChannelScale channelScale(const Settings &s, uint32_t channel) {
    return demo::channelScale(captureOptions(s), channel);
}

std::string cursorSetting(demo::CursorId id) {
    return "cursor-" + std::string(demo::cursorWord(id));
}

// Rounds to the nearest multiple of step, which must not be 0.
double rounded(double value, double step) { return std::round(value / step) * step; }

GtkWidget *leftLabel(const char *text) {
    GtkWidget *widget = gtk_label_new(text);
    gtk_label_set_xalign(GTK_LABEL(widget), 0);
    return widget;
}

}  // namespace

CursorControls::CursorControls(Hooks hooks) : hooks_(std::move(hooks)) {}

// The callbacks keep a plain pointer to this object, so it has to outlive the widgets. The widget
// pointers are stored for sync() and showReadout(), which skip those not built yet.
GtkWidget *CursorControls::section() {
    GtkWidget *frame = gtk_frame_new(nullptr);
    GtkWidget *heading = leftLabel("Cursors");
    gtk_widget_add_css_class(heading, "section-title");
    gtk_frame_set_label_widget(GTK_FRAME(frame), heading);
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 4);
    gtk_widget_set_margin_start(box, 8);
    gtk_widget_set_margin_end(box, 8);
    gtk_widget_set_margin_top(box, 4);
    gtk_widget_set_margin_bottom(box, 8);

    GtkWidget *checks = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    for (std::size_t i = 0; i < shown_.size(); ++i) {
        shown_[i] = gtk_check_button_new_with_label(kShownLabels[i]);
        if (kShownClasses[i]) gtk_widget_add_css_class(shown_[i], kShownClasses[i]);
        // GObject stores the bare pointer and copies nothing. That works because the names are
        // constants that live as long as the program, and no destroy function is needed.
        g_object_set_data(G_OBJECT(shown_[i]), "viewer-setting",
                          const_cast<char *>(kShownSettings[i]));
        g_signal_connect(shown_[i], "toggled", G_CALLBACK(+[](GtkCheckButton *b, gpointer self) {
                             auto *controls = static_cast<CursorControls *>(self);
                             if (controls->syncing_) return;
                             controls->hooks_.change(static_cast<const char *>(g_object_get_data(
                                                         G_OBJECT(b), "viewer-setting")),
                                                     gtk_check_button_get_active(b) ? "on" : "off");
                         }),
                         this);
        gtk_box_append(GTK_BOX(checks), shown_[i]);
    }
    gtk_box_append(GTK_BOX(box), checks);

    GtkWidget *choose = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 8);
    gtk_box_append(GTK_BOX(choose), leftLabel("Keys move"));
    selected_ = gtk_drop_down_new_from_strings(kCursorLabels);
    gtk_widget_set_hexpand(selected_, TRUE);
    gtk_widget_set_tooltip_text(selected_,
                                "The cursor the arrow keys move on the screen (Shift: a whole "
                                "division; C: the next cursor)");
    // This signal also fires when the program sets the selection, hence the syncing_ test in the
    // handler.
    g_signal_connect(selected_, "notify::selected",
                     G_CALLBACK(+[](GObject *widget, GParamSpec *, gpointer self) {
                         auto *controls = static_cast<CursorControls *>(self);
                         if (controls->syncing_) return;
                         const guint index = gtk_drop_down_get_selected(GTK_DROP_DOWN(widget));
                         // With nothing selected GTK returns an index far beyond the list. The
                         // valid indexes are cast straight to CursorId, so the labels must stay in
                         // the order of that enumeration.
                         if (index >= demo::kCursorCount) return;
                         controls->hooks_.change(
                             "cursor-select",
                             std::string(demo::cursorWord(static_cast<demo::CursorId>(index))));
                     }),
                     this);
    gtk_box_append(GTK_BOX(choose), selected_);
    gtk_box_append(GTK_BOX(box), choose);

    readout_ = gtk_grid_new();
    gtk_grid_set_column_spacing(GTK_GRID(readout_), 12);
    gtk_widget_add_css_class(readout_, "measure");
    gtk_box_append(GTK_BOX(box), readout_);
    gtk_frame_set_child(GTK_FRAME(frame), box);
    return frame;
}

// The area must be focusable or it would receive no key events. It takes ownership of both
// controllers, so they are not released here.
void CursorControls::attach(GtkWidget *area) {
    area_ = area;
    gtk_widget_set_focusable(area, TRUE);
    GtkGesture *drag = gtk_gesture_drag_new();
    gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
    g_signal_connect(drag, "drag-begin", G_CALLBACK(onDragBegin), this);
    g_signal_connect(drag, "drag-update", G_CALLBACK(onDragUpdate), this);
    gtk_widget_add_controller(area, GTK_EVENT_CONTROLLER(drag));
    GtkEventController *keys = gtk_event_controller_key_new();
    g_signal_connect(keys, "key-pressed", G_CALLBACK(onKey), this);
    gtk_widget_add_controller(area, keys);
}

// Setting a widget emits its signal before the call returns, so the flag needs to be up just for
// the length of this method.
void CursorControls::sync(const Settings &settings) {
    syncing_ = true;
    const demo::Cursors &c = settings.cursors;
    const bool shown[] = {c.timeShown, c.voltsShown[0], c.voltsShown[1]};
    for (std::size_t i = 0; i < shown_.size(); ++i)
        if (shown_[i]) gtk_check_button_set_active(GTK_CHECK_BUTTON(shown_[i]), shown[i]);
    if (selected_)
        gtk_drop_down_set_selected(GTK_DROP_DOWN(selected_), static_cast<guint>(c.selected));
    syncing_ = false;
}

void CursorControls::showReadout(const std::vector<demo::SettingsLine> &lines) {
    // Unchanged lines return early, which spares the labels needless updates when the same readout
    // comes again.
    if (!readout_ || lines == lastReadout_) return;
    lastReadout_ = lines;
    // Rows are added but never removed: after five lines, a readout of three hides the last two
    // rows and keeps them for later.
    while (rows_.size() < lines.size()) {
        const int row = static_cast<int>(rows_.size());
        std::array<GtkWidget *, 2> labels{leftLabel(""), leftLabel("")};
        gtk_grid_attach(GTK_GRID(readout_), labels[0], 0, row, 1, 1);
        gtk_grid_attach(GTK_GRID(readout_), labels[1], 1, row, 1, 1);
        rows_.push_back(labels);
    }
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        const bool used = row < lines.size();
        // A row may have shown the other channel last time, so both colour classes come off before
        // the right one is added.
        for (GtkWidget *label : rows_[row]) {
            gtk_widget_set_visible(label, used);
            gtk_widget_remove_css_class(label, "ch1");
            gtk_widget_remove_css_class(label, "ch2");
        }
        if (!used) continue;
        const demo::SettingsLine &line = lines[row];
        gtk_label_set_text(GTK_LABEL(rows_[row][0]), line.label.c_str());
        gtk_label_set_text(GTK_LABEL(rows_[row][1]), line.value.c_str());
        if (line.channel) gtk_widget_add_css_class(rows_[row][1], *line.channel ? "ch2" : "ch1");
    }
}

// Time cursors are measured across and voltage cursors up and down. Hidden cursors cannot be
// taken, and nothing is returned when no line lies within the grab distance.
std::optional<demo::CursorId> CursorControls::nearest(double x, double y) const {
    const std::optional<demo::Box> screen = hooks_.screen();
    if (!screen) return std::nullopt;
    const Settings &s = hooks_.settings();
    std::optional<demo::CursorId> best;
    double bestDistance = kGrabPixels;
    for (const demo::CursorId id : demo::shownCursors(s.cursors)) {
        const std::size_t index = demo::cursorIndex(id);
        double distance = 0;
        if (demo::isTimeCursor(id)) {
            distance = std::fabs(x - demo::timeCursorX(*screen, s.cursors.time[index]));
        } else {
            const uint32_t channel = demo::cursorChannel(id);
            distance = std::fabs(y - demo::voltageCursorY(*screen, channelScale(s, channel),
                                                          s.cursors.volts[channel][index]));
        }
        // A line exactly 8 pixels away still counts, and of two equally near lines the later one
        // in shownCursors() wins.
        if (distance <= bestDistance) {
            bestDistance = distance;
            best = id;
        }
    }
    return best;
}

// Puts the cursor's line at the given place, in the area's coordinates, and sends the result as a
// setting. Without a screen box there is nothing to convert against, so the call does nothing.
void CursorControls::moveTo(demo::CursorId id, double x, double y) {
    const std::optional<demo::Box> screen = hooks_.screen();
    if (!screen) return;
    if (demo::isTimeCursor(id)) {
        // Rounds to a hundredth of a division, so 1.234 divisions are sent as 1.23.
        const double divisions = rounded(demo::divisionsAtX(*screen, x), 1 / kDragResolution);
        hooks_.change(cursorSetting(id), cursorNumber(divisions));
        return;
    }
    const demo::ChannelScale scale = channelScale(hooks_.settings(), demo::cursorChannel(id));
    const double top = screen->top, bottom = screen->top + screen->height;
    // The pointer can leave the screen during a drag; holding y between top and bottom keeps the
    // voltage on the visible scale.
    const double volts = demo::voltsAtY(*screen, scale, std::clamp(y, top, bottom));
    // The step follows the channel's scale: at 0.5 V per division it is 0.005 V, and 1.2341 V
    // becomes 1.235 V. The limit is applied after rounding, so rounding cannot carry the value
    // past it.
    const double step = scale.voltsPerDivision() / kDragResolution;
    hooks_.change(cursorSetting(id),
                  cursorNumber(std::clamp(rounded(volts, step), -demo::kCursorMostVolts,
                                          demo::kCursorMostVolts)));
}

void CursorControls::onDragBegin(GtkGestureDrag *gesture, double x, double y, gpointer self) {
    auto *controls = static_cast<CursorControls *>(self);
    // Focus is taken before the search for a cursor, so a press anywhere on the area makes the
    // keys work.
    gtk_widget_grab_focus(controls->area_);
    controls->dragging_ = controls->nearest(x, y);
    if (!controls->dragging_) {
        // Denying the sequence gives up this press, leaving it to other gestures on the area.
        gtk_gesture_set_state(GTK_GESTURE(gesture), GTK_EVENT_SEQUENCE_DENIED);
        return;
    }
    controls->dragStartX_ = x;
    controls->dragStartY_ = y;
    controls->hooks_.change("cursor-select", std::string(demo::cursorWord(*controls->dragging_)));
}

void CursorControls::onDragUpdate(GtkGestureDrag *, double dx, double dy, gpointer self) {
    auto *controls = static_cast<CursorControls *>(self);
    if (!controls->dragging_) return;
    // GTK gives dx and dy from where the drag began, not from the last update, so they are added
    // to the stored start. The line goes to the pointer itself: one grabbed 5 pixels off moves
    // those 5 pixels at the first update.
    controls->moveTo(*controls->dragging_, controls->dragStartX_ + dx, controls->dragStartY_ + dy);
}

// Left and right act on a selected time cursor, up and down on a selected voltage cursor; a hidden
// cursor or the wrong axis changes nothing. The move is worked out on a copy of the settings, from
// which just this cursor's value is sent.
void CursorControls::step(bool horizontal, bool forward, bool coarse) {
    const Settings &s = hooks_.settings();
    const demo::CursorId id = s.cursors.selected;
    if (!s.cursors.shown(id) || demo::isTimeCursor(id) != horizontal) return;
    const Settings moved = movedCursor(s, forward, coarse);
    const std::string setting = cursorSetting(id);
    hooks_.change(setting, settingValue(moved, setting));
}

void CursorControls::selectNext() {
    const Settings &s = hooks_.settings();
    const std::vector<demo::CursorId> shown = demo::shownCursors(s.cursors);
    if (shown.empty()) return;
    auto at = std::find(shown.begin(), shown.end(), s.cursors.selected);
    // The increment happens only if the selected cursor was found. With T1 and T2 shown, T2 leads
    // back to T1; a selected cursor that is hidden leads to the first one shown.
    const demo::CursorId next = at == shown.end() || ++at == shown.end() ? shown.front() : *at;
    hooks_.change("cursor-select", std::string(demo::cursorWord(next)));
}

// Returns TRUE for its keys even when step() moved nothing, so that an arrow does not go on to
// shift the keyboard focus to another widget.
gboolean CursorControls::onKey(GtkEventControllerKey *, guint key, guint, GdkModifierType state,
                               gpointer self) {
    auto *controls = static_cast<CursorControls *>(self);
    const bool coarse = (state & GDK_SHIFT_MASK) != 0;
    switch (key) {
    case GDK_KEY_Left: controls->step(true, false, coarse); return TRUE;
    case GDK_KEY_Right: controls->step(true, true, coarse); return TRUE;
    case GDK_KEY_Up: controls->step(false, true, coarse); return TRUE;
    case GDK_KEY_Down: controls->step(false, false, coarse); return TRUE;
    // Shift or Caps Lock changes the key value, so both cases of the letter are listed.
    case GDK_KEY_c:
    case GDK_KEY_C: controls->selectNext(); return TRUE;
    default: return FALSE;
    }
}

}  // namespace viewer
