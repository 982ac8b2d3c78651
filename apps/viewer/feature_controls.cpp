/*
 * Builds the panel sections for probes, averaging, persistence, math and references, and keeps
 * their widgets in step with the settings. changeAverage, changePersistence and changeMath read
 * the widgets and send setting names and texts through the change hook; storing and clearing a
 * reference have hooks of their own. sync goes the other way, from settings to widgets, and holds
 * syncing_ up meanwhile so that its own updates are not sent back as changes. sections has to run
 * before sync, because it creates the widgets that sync writes to.
 */
#include "apps/viewer/feature_controls.h"

#include <cstdio>
#include <string_view>

#include "apps/screen/math_trace.h"
#include "apps/screen/reference_traces.h"
#include "apps/viewer/panel_section.h"
#include "apps/viewer/panel_wheel.h"

namespace viewer {
namespace {

// The choices of the drop-downs, by position, with the setting values they
// stand for.
struct Choice {
    // The label is only for the eye; the value is what goes out in a setting and what select
    // compares with.
    const char *label;
    const char *value;
};
// The values are plain numbers because sync looks them up with std::to_string of the attenuation:
// 10 finds "10".
constexpr Choice kProbeChoices[] = {{"\u00d71", "1"}, {"\u00d710", "10"}, {"\u00d7100", "100"}};
// The order matters: sync uses the persistence mode's number as the position in this list, and
// kDecayChoice names the last place. Decay sends the frame count from the spin button instead of a
// value from here.
constexpr Choice kPersistenceChoices[] = {{"Off", "off"}, {"Infinite", "inf"}, {"Decay", ""}};
// sync uses the operation's number as the position in this list, so a new operation needs the same
// place here as in the enum.
constexpr Choice kMathChoices[] = {
    {"Off", "off"}, {"CH1 + CH2", "add"}, {"CH1 \u2212 CH2", "sub"}, {"CH1 \u00d7 CH2", "mul"}};
constexpr std::size_t kDecayChoice = 2;

template <std::size_t N>
GtkWidget *dropDownOf(const Choice (&choices)[N]) {
    // One element more than there are choices, left null, because GTK reads the list up to a null
    // pointer. GTK copies the strings, so the array may end with this function.
    const char *labels[N + 1] = {};
    for (std::size_t i = 0; i < N; ++i) labels[i] = choices[i].label;
    return gtk_drop_down_new_from_strings(labels);
}

template <std::size_t N>
void select(GtkWidget *dropDown, const Choice (&choices)[N], std::string_view value) {
    // A value that matches no choice leaves the drop-down where it was.
    for (std::size_t i = 0; i < N; ++i)
        if (value == choices[i].value)
            gtk_drop_down_set_selected(GTK_DROP_DOWN(dropDown), static_cast<guint>(i));
}

GtkWidget *textLabel(const char *text) { return panelLabel(text); }

GtkWidget *spinOf(double first, double last, double step, double page, guint digits) {
    GtkWidget *widget = gtk_spin_button_new_with_range(first, last, step);
    gtk_spin_button_set_increments(GTK_SPIN_BUTTON(widget), step, page);
    // The range constructor derives the decimals from the step, so a step of 0.1 would show one.
    // Setting them here lets the math scale step by 0.1 and still take a typed value with three
    // decimals.
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(widget), digits);
    gtk_widget_set_hexpand(widget, TRUE);
    wheelScrollsPanel(widget);
    return widget;
}

GtkWidget *rowOf(std::initializer_list<GtkWidget *> widgets) {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    for (GtkWidget *w : widgets) gtk_box_append(GTK_BOX(box), w);
    return box;
}

using Frame = PanelSection;

// %g drops trailing zeros and keeps six significant digits, so a scale shown as 2.000 goes out as
// "2".
std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

}  // namespace

FeatureControls::FeatureControls(Hooks hooks) : hooks_(std::move(hooks)) {}

// Each call makes new widgets and points the members at them, so a second call would leave the
// first set without updates from sync. The signal handlers hold bare pointers to this object or
// its rows, so it has to outlive the widgets.
GtkWidget *FeatureControls::sections() {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    for (GtkWidget *section :
         {probeSection(), acquisitionSection(), mathSection(), referenceSection()})
        gtk_box_append(GTK_BOX(box), section);
    return box;
}

GtkWidget *FeatureControls::probeSection() {
    Frame frame("Probes");
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        GtkWidget *probe = dropDownOf(kProbeChoices);
        gtk_widget_set_tooltip_text(probe,
                                    "The probe's attenuation: every volt shown is at its tip");
        probes_[channel] = probe;
        // The channel travels in the pointer itself, with nothing allocated. Channel 0 becomes a
        // null pointer, which reads back as 0, so one handler serves both probes.
        g_object_set_data(G_OBJECT(probe), "viewer-channel", GUINT_TO_POINTER(channel));
        g_signal_connect(
            probe, "notify::selected",
            G_CALLBACK(+[](GObject *widget, GParamSpec *, gpointer self) {
                auto *controls = static_cast<FeatureControls *>(self);
                // Setting the selection from sync raises this signal too; without the test each
                // sync would send the probe settings out again.
                if (controls->syncing_) return;
                const guint which = GPOINTER_TO_UINT(g_object_get_data(widget, "viewer-channel"));
                const guint selected = gtk_drop_down_get_selected(GTK_DROP_DOWN(widget));
                // With nothing selected GTK reports a position far beyond the list, which must not
                // be used as an index.
                if (selected >= std::size(kProbeChoices)) return;
                controls->hooks_.change(which == 0 ? "ch1-probe" : "ch2-probe",
                                        kProbeChoices[selected].value);
            }),
            this);
        frame.row(channel == 0 ? "CH1 probe" : "CH2 probe", probe);
    }
    return frame.frame;
}

GtkWidget *FeatureControls::acquisitionSection() {
    Frame frame("Averaging and persistence");
    averageOn_ = gtk_check_button_new_with_label("Average");
    gtk_widget_set_tooltip_text(averageOn_, "Show the average of the last captures");
    averageCount_ = spinOf(demo::kFewestAveraged, demo::kMostAveraged, 1, 16, 0);
    // The starting value is set before the handler is connected, so building the panel sends no
    // setting.
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(averageCount_), 16);
    const auto average =
        +[](GtkWidget *, gpointer self) { static_cast<FeatureControls *>(self)->changeAverage(); };
    g_signal_connect(averageOn_, "toggled", G_CALLBACK(average), this);
    g_signal_connect(averageCount_, "value-changed", G_CALLBACK(average), this);
    // Both widgets share one grid row: this call leaves frame.rows alone and the next one moves it
    // on after use.
    gtk_grid_attach(GTK_GRID(frame.grid), averageOn_, 0, frame.rows, 1, 1);
    gtk_grid_attach(GTK_GRID(frame.grid), rowOf({averageCount_, textLabel("captures")}), 1,
                    frame.rows++, 1, 1);

    persistenceMode_ = dropDownOf(kPersistenceChoices);
    gtk_widget_set_tooltip_text(persistenceMode_,
                                "Keep every frame's traces (infinite), or let them fade out");
    persistenceFrames_ = spinOf(demo::kFewestDecayFrames, demo::kMostDecayFrames, 1, 10, 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(persistenceFrames_), 8);
    gtk_widget_set_tooltip_text(persistenceFrames_, "The frames a decaying trace fades over");
    const auto persistence = +[](GtkWidget *, gpointer self) {
        static_cast<FeatureControls *>(self)->changePersistence();
    };
    g_signal_connect(persistenceMode_, "notify::selected", G_CALLBACK(persistence), this);
    g_signal_connect(persistenceFrames_, "value-changed", G_CALLBACK(persistence), this);
    frame.row("Persistence", persistenceMode_);
    frame.row("Decay over", rowOf({persistenceFrames_, textLabel("frames")}));
    return frame.frame;
}

GtkWidget *FeatureControls::mathSection() {
    Frame frame("Math");
    math_ = dropDownOf(kMathChoices);
    mathScale_ = spinOf(demo::kSmallestMathScale, demo::kLargestMathScale, 0.1, 1, 3);
    gtk_widget_set_tooltip_text(mathScale_, "The math trace's own scale, about the centre line");
    mathUnit_ = textLabel("V/div");
    gtk_label_set_width_chars(GTK_LABEL(mathUnit_), 6);
    const auto math =
        +[](GtkWidget *, gpointer self) { static_cast<FeatureControls *>(self)->changeMath(); };
    g_signal_connect(math_, "notify::selected", G_CALLBACK(math), this);
    g_signal_connect(mathScale_, "value-changed", G_CALLBACK(math), this);
    frame.row("Trace", math_);
    frame.row("Scale", rowOf({mathScale_, mathUnit_}));
    return frame.frame;
}

GtkWidget *FeatureControls::referenceSection() {
    Frame frame("References");
    for (std::size_t slot = 0; slot < demo::kReferenceSlots; ++slot) {
        // The handlers below get this row's address as their data. It stays valid because the rows
        // lie in an array inside the controls, which cannot be copied or moved.
        ReferenceRow &row = references_[slot];
        row.controls = this;
        row.slot = slot;
        const char *channels[] = {"CH1", "CH2", nullptr};
        row.source = gtk_drop_down_new_from_strings(channels);
        // Each slot starts on the channel with its own number: slot 0 on CH1, slot 1 on CH2. The
        // position in this list is also the channel number that Store passes on.
        gtk_drop_down_set_selected(GTK_DROP_DOWN(row.source), static_cast<guint>(slot));
        GtkWidget *store = gtk_button_new_with_label("Store");
        gtk_widget_set_tooltip_text(store, "Keep the channel's trace as it shows now");
        GtkWidget *clear = gtk_button_new_with_label("Clear");
        g_signal_connect(store, "clicked", G_CALLBACK(+[](GtkButton *, gpointer data) {
                             auto *r = static_cast<ReferenceRow *>(data);
                             r->controls->hooks_.storeReference(
                                 r->slot, gtk_drop_down_get_selected(GTK_DROP_DOWN(r->source)));
                         }),
                         &row);
        g_signal_connect(clear, "clicked", G_CALLBACK(+[](GtkButton *, gpointer data) {
                             auto *r = static_cast<ReferenceRow *>(data);
                             r->controls->hooks_.clearReference(r->slot);
                         }),
                         &row);
        const std::string name = demo::referenceName(slot);
        frame.row(name.c_str(), rowOf({row.source, store, clear}));
        row.shown = gtk_check_button_new_with_label("Show");
        // Ticked before "toggled" is connected, so that building the row does not send a setting.
        gtk_check_button_set_active(GTK_CHECK_BUTTON(row.shown), TRUE);
        g_signal_connect(row.shown, "toggled", G_CALLBACK(+[](GtkCheckButton *b, gpointer data) {
                             auto *r = static_cast<ReferenceRow *>(data);
                             // sync ticks this box from the settings, and that must not come back
                             // as a change. Slots count from 0 and setting names from 1, so slot 0
                             // sends "ref1-show".
                             if (r->controls->syncing_) return;
                             r->controls->hooks_.change(
                                 "ref" + std::to_string(r->slot + 1) + "-show",
                                 gtk_check_button_get_active(b) ? "on" : "off");
                         }),
                         &row);
        row.text = textLabel("empty");
        gtk_label_set_ellipsize(GTK_LABEL(row.text), PANGO_ELLIPSIZE_END);
        gtk_widget_set_hexpand(row.text, TRUE);
        gtk_grid_attach(GTK_GRID(frame.grid), rowOf({row.shown, row.text}), 1, frame.rows++, 1, 1);
    }
    return frame.frame;
}

// One setting carries both widgets: ticked with a count of 16 it sends "16", unticked it sends the
// number that stands for off. Moving the count while unticked therefore sends the off number
// again.
void FeatureControls::changeAverage() {
    if (syncing_) return;
    const bool on = gtk_check_button_get_active(GTK_CHECK_BUTTON(averageOn_));
    const int count = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(averageCount_));
    hooks_.change("average", on ? std::to_string(count) : std::to_string(demo::kAverageOff));
}

void FeatureControls::changePersistence() {
    if (syncing_) return;
    const guint mode = gtk_drop_down_get_selected(GTK_DROP_DOWN(persistenceMode_));
    // Guards the index into the choices below when nothing is selected.
    if (mode >= std::size(kPersistenceChoices)) return;
    const int frames = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(persistenceFrames_));
    // With Decay chosen and 8 in the spin button the value is "8"; the other modes send their word
    // from the list, whatever the frame count.
    hooks_.change("persistence",
                  mode == kDecayChoice ? std::to_string(frames) : kPersistenceChoices[mode].value);
}

void FeatureControls::changeMath() {
    if (syncing_) return;
    // Read before the first change goes out, so that a sync set off by the scale cannot alter
    // which operation is sent after it.
    const guint operation = gtk_drop_down_get_selected(GTK_DROP_DOWN(math_));
    if (operation >= std::size(kMathChoices)) return;
    hooks_.change("math-scale", number(gtk_spin_button_get_value(GTK_SPIN_BUTTON(mathScale_))));
    hooks_.change("math", kMathChoices[operation].value);
}

// GTK raises the change signals inside the setter calls, so syncing_ has to stay up from the first
// setter to the last. Returning early in between would leave the controls mute.
void FeatureControls::sync(const Settings &settings) {
    syncing_ = true;
    const demo::Features &f = settings.scope.features;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel)
        select(probes_[channel], kProbeChoices, std::to_string(f.probe[channel]));
    gtk_check_button_set_active(GTK_CHECK_BUTTON(averageOn_), f.average != demo::kAverageOff);
    // When averaging is off the count keeps its last value, so ticking Average again asks for the
    // same number of captures.
    if (f.average != demo::kAverageOff)
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(averageCount_), f.average);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(persistenceMode_),
                               static_cast<guint>(f.persistence.mode));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(persistenceFrames_), f.persistence.frames);
    // The frame count means something only while traces decay, so it is greyed out in the other
    // modes.
    gtk_widget_set_sensitive(persistenceFrames_,
                             f.persistence.mode == demo::PersistenceMode::Decay);
    gtk_drop_down_set_selected(GTK_DROP_DOWN(math_), static_cast<guint>(f.math.operation));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(mathScale_), f.math.perDivision);
    gtk_label_set_text(GTK_LABEL(mathUnit_),
                       f.math.operation == demo::MathOperation::Multiply ? "V\u00b2/div" : "V/div");
    for (std::size_t slot = 0; slot < demo::kReferenceSlots; ++slot) {
        const auto &stored = f.references[slot];
        gtk_label_set_text(GTK_LABEL(references_[slot].text),
                           stored ? demo::referenceText(*stored).c_str() : "empty");
        // The tick follows the setting even for an empty slot; the box is merely greyed out until
        // something is stored there.
        gtk_check_button_set_active(GTK_CHECK_BUTTON(references_[slot].shown),
                                    settings.referenceShown[slot]);
        gtk_widget_set_sensitive(references_[slot].shown, stored.has_value());
    }
    syncing_ = false;
}

}  // namespace viewer
