/*
 * Shows an oscilloscope's frames in a GTK window and turns its controls, shortcuts and script
 * steps into messages for a worker. Edits go into model_, the window's copy of the settings, which
 * is posted to worker_. Finished frames come back through an idle callback to show(), which
 * refreshes the labels and queues a draw, and onDraw() paints the picture and tells the worker so.
 * syncControls() writes model_ back into the widgets with syncing_ set, so that their signals are
 * not taken for new edits. Script steps run on the GTK thread between frames and pause for frames,
 * paints or a line on stdin. Closing sets closing_ first and then stops the worker, so frames
 * still queued are dropped.
 */
#include "apps/viewer/viewer_window.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <utility>

#include "apps/screen/pictures.h"
#include "apps/viewer/feature_controls.h"
#include "apps/viewer/panel_section.h"
#include "apps/viewer/panel_wheel.h"
#include "apps/viewer/save_dialog.h"
#include "apps/viewer/timebase_list.h"
#include "apps/viewer/widget_png.h"
#include "apps/viewer/zoom_controls.h"

namespace viewer {
namespace {

// The age is checked where updateStatus() runs, so an old notice leaves the status bar with the
// next update after its time is up, not by a timer.
constexpr auto kNoticeShown = std::chrono::seconds(8);
constexpr int kPanelWidth = 360;

// The measurement bar: per channel this many figures a row, in three rows
// with one slot left, which the whole-record switch takes.
constexpr std::size_t kFiguresPerRow = 7;
// Division rounded up, so that a partly filled last row still counts: 20 figures give (20 + 6) / 7
// = 3 rows.
constexpr int kRowsPerChannel =
    static_cast<int>((demo::kQuantityCount + kFiguresPerRow - 1) / kFiguresPerRow);

// The exports by the name of their action and script step.
struct ExportAction {
    Message::Kind kind;
    const char *name;
};
// Read in both directions by the two exportAction() lookups. An export kind left out of here would
// not be counted by command() and would be reported under the bare name "export".
constexpr ExportAction kExportActions[] = {
    {Message::Kind::ExportPng, "export-png"},
    {Message::Kind::ExportCsv, "export-csv"},
    {Message::Kind::ExportPdf, "export-pdf"},
    {Message::Kind::ExportNpz, "export-npz"},
};

// Null for a kind that is no export, which command() uses as its test of whether an answer is to
// be counted. The pointer is into the static table, so it stays valid.
const ExportAction *exportAction(Message::Kind kind) {
    for (const ExportAction &action : kExportActions)
        if (action.kind == kind) return &action;
    return nullptr;
}

// Null for other step names, so that runScript() can go on to its later branches.
const ExportAction *exportAction(const std::string &name) {
    for (const ExportAction &action : kExportActions)
        if (name == action.name) return &action;
    return nullptr;
}

constexpr const char *kStyle = R"(
.ch1 { color: #ffd600; font-weight: bold; }
.ch2 { color: #40c4ff; font-weight: bold; }
.status { padding: 4px 8px; }
.measure { font-family: monospace; }
.viewer-panel button, .viewer-panel spinbutton, .viewer-panel dropdown > button {
  min-height: 22px; padding-top: 1px; padding-bottom: 1px; }
.viewer-panel spinbutton > text { min-height: 22px; }
.measurements { padding: 2px 8px; font-size: 90%; }
.section-title { font-weight: bold; }
.viewer-content { background-color: @theme_bg_color; }
)";

// The values of a drop-down whose setting is an index: numbers(3) gives "0", "1", "2", so the
// selected row's number is the setting.
std::vector<std::string> numbers(std::size_t count) {
    std::vector<std::string> values;
    for (std::size_t i = 0; i < count; ++i) values.push_back(std::to_string(i));
    return values;
}

// "10 mV/div" ... "5 V/div".
std::vector<std::string> voltLabels() {
    std::vector<std::string> labels;
    for (const double volts : demo::kVoltsPerDivision) {
        char text[32];
        // Below one volt the label is in millivolts: 0.01 becomes "10 mV/div". %g drops trailing
        // zeros and rounds away the small error the multiplication can leave.
        if (volts < 1) {
            std::snprintf(text, sizeof text, "%g mV/div", volts * 1000);
        } else {
            std::snprintf(text, sizeof text, "%g V/div", volts);
        }
        labels.emplace_back(text);
    }
    return labels;
}

GtkWidget *label(const char *text, const char *cssClass = nullptr) {
    return panelLabel(text, cssClass);
}

using Section = PanelSection;

// Homogeneous, so the buttons share the row's width equally whatever the length of their texts.
GtkWidget *buttonRow(std::initializer_list<GtkWidget *> buttons) {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 4);
    gtk_box_set_homogeneous(GTK_BOX(box), TRUE);
    for (GtkWidget *b : buttons) gtk_box_append(GTK_BOX(box), b);
    return box;
}

// One frame on its way from the worker thread to the GTK thread. It is allocated in the worker's
// sink and deleted by onFrame(); the shared pointer keeps the frame alive while it waits in the
// idle queue.
struct Delivery {
    ViewerWindow *window;
    std::shared_ptr<const Frame> frame;
};

// A key of the window's, unless the focus is in a text field, whose own keys
// (Ctrl+A selects all) come first and whose other keys do nothing there.
gboolean runShortcut(GtkWidget *window, GVariant *, gpointer action) {
    // The focus inside a spin button is its inner GtkText, which is itself an editable, so this
    // test covers the spin buttons as well. FALSE leaves the key unhandled.
    GtkWidget *focus = gtk_root_get_focus(GTK_ROOT(window));
    if (focus && GTK_IS_EDITABLE(focus)) return FALSE;
    // The user data is the full action name, such as "win.single", so a key takes the same path as
    // the button of that action.
    return gtk_widget_activate_action(window, static_cast<const char *>(action), nullptr);
}

// Local time to the second, year first and zero-padded, so that names made from it sort by time
// and need no quoting. localtime_r fills a local struct instead of the C library's shared one.
std::string timestamp() {
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    localtime_r(&now, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &parts);
    return text;
}

}  // namespace

// The worker comes first, because build() needs the source's name and labels from its info. A
// frame that arrives before the window is complete does no harm: its idle callback cannot run
// until the GTK thread is back in the main loop.
ViewerWindow::ViewerWindow(GtkApplication *application, const Arguments &arguments)
    : application_(application), arguments_(arguments), model_(arguments.settings) {
    FrameWorker::Pacing pacing;
    // On the frame clock's ticks; the simulator would otherwise make frames
    // as fast as the CPU allows.
    pacing.paced = !arguments.unpaced;
    // The sink runs on the worker: it only queues the frame for the GTK thread.
    worker_ = std::make_unique<FrameWorker>(
        arguments.simulator ? SourceChoice::Simulator
        : arguments.usb     ? SourceChoice::Usb
                            : SourceChoice::Default,
        model_,
        [this](std::shared_ptr<const Frame> frame) {
            // g_idle_add may be called from another thread, while GTK's widgets may not be touched
            // from one. The sink therefore does nothing else, and onFrame() takes over the
            // allocation.
            g_idle_add(onFrame, new Delivery{this, std::move(frame)});
        },
        pacing);
    const ProducerInfo &info = worker_->info();
    if (!info.error.empty()) {
        std::fprintf(stderr, "scopeview: %s (try --help)\n", info.error.c_str());
        // Without a source no window is built: the widgets stay unset, and the status tells the
        // caller that the start failed.
        status_ = 2;
        return;
    }
    std::fprintf(stderr, "scopeview: reading %s\n", info.source.c_str());
    build(info);
    // Made after build(), as it needs area_. It stays null in an unpaced run, which is why its
    // other uses test it first.
    if (!arguments.unpaced) ticks_ = std::make_unique<FrameTicks>(area_, *worker_);
    // Asked for last, so that the command finds the window built and the ticks, if there are any,
    // ready to be woken.
    if (arguments.autoset) command(Message::Kind::Autoset);
}

// ticks_ refers to the worker and so goes before it. Stopping the worker ends the calls of its
// sink, which holds this object's address. After a normal close this is the second stop, as
// onCloseRequest() has already made one.
ViewerWindow::~ViewerWindow() {
    ticks_.reset();
    if (worker_) worker_->stop();
}

// ----------------------------------------------------------------- building

void ViewerWindow::build(const ProducerInfo &info) {
    GtkCssProvider *css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, kStyle, -1);
    gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(css),
                                               GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    // The display holds its own reference to the provider, so the style stays in force after this
    // one is given up.
    g_object_unref(css);
    g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", TRUE, nullptr);

    window_ = gtk_application_window_new(application_);
    gtk_window_set_title(GTK_WINDOW(window_), ("scopeview: " + info.source).c_str());
    gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(arguments_.width),
                                static_cast<int>(arguments_.height));
    g_signal_connect(window_, "close-request", G_CALLBACK(onCloseRequest), this);
    addActions();

    area_ = gtk_drawing_area_new();
    gtk_widget_set_hexpand(area_, TRUE);
    gtk_widget_set_vexpand(area_, TRUE);
    gtk_drawing_area_set_draw_func(GTK_DRAWING_AREA(area_), onDraw, this, nullptr);
    // The hooks read the frame and the zoom at the time of the call, so the controls work on what
    // is shown then, not on what was there when they were attached. A new zoom is written straight
    // to the model and posted, without going through change().
    attachZoomControls(window_, area_,
                       {[this] { return frame_.get(); }, [this] { return model_.zoom; },
                        [this](const demo::Zoom &zoom) {
                            model_.zoom = zoom;
                            postSettings();
                        }});
    g_signal_connect(area_, "resize", G_CALLBACK(onResize), this);
    // The cursor controls edit by setting name through change(), like the panel's widgets, and
    // read the model through a reference, so they see edits made elsewhere too.
    cursors_ = std::make_unique<CursorControls>(CursorControls::Hooks{
        [this](const std::string &setting, const std::string &value) { change(setting, value); },
        [this]() -> const Settings & { return model_; },
        [this]() -> std::optional<demo::Box> {
            // Asks the frame shown and not model_: after the view has been switched, the old
            // picture stays on the screen until a frame with the new view comes. Without a frame,
            // or in another view than the traces, there is no box.
            if (!frame_ || frame_->settings.view != View::Traces) return std::nullopt;
            return frame_->screen;
        }});
    cursors_->attach(area_);
    // Clearing a reference is an edit of the model and is posted as settings. Storing one is a
    // request to the worker and leaves model_ as it is until a frame with adopt set brings the
    // worker's settings back.
    features_ = std::make_unique<FeatureControls>(FeatureControls::Hooks{
        [this](const std::string &setting, const std::string &value) { change(setting, value); },
        [this](std::size_t slot, uint32_t channel) { storeReference(slot, channel); },
        [this](std::size_t slot) {
            // at() throws for a slot beyond the references, where the script's steps, with their
            // two fixed slots, index directly.
            model_.scope.features.references.at(slot).reset();
            postSettings();
            syncControls();
        }});

    GtkWidget *panel = gtk_scrolled_window_new();
    panel_ = panel;
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(panel), GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    // A scroll bar always in sight: a panel taller than the window shows
    // that it goes on.
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(panel), FALSE);
    gtk_widget_set_size_request(panel, kPanelWidth, -1);
    // The controls expand within the panel, not the panel into the screen.
    gtk_widget_set_hexpand(panel, FALSE);
    // controlPanel() places the sections of cursors_ and features_, so both have to exist before
    // this call.
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(panel), controlPanel(info));

    GtkWidget *screen = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // Kept for the PNG export, which renders this box: the screen and the measurement bar, without
    // the control panel and the status bar.
    screen_box_ = screen;
    gtk_widget_add_css_class(screen, "viewer-content");
    gtk_box_append(GTK_BOX(screen), area_);
    gtk_box_append(GTK_BOX(screen), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    gtk_box_append(GTK_BOX(screen), measurementGrid());
    GtkWidget *top = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_box_append(GTK_BOX(top), screen);
    gtk_box_append(GTK_BOX(top), gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    gtk_box_append(GTK_BOX(top), panel);

    status_bar_ = label(("opening " + info.source).c_str(), "status");
    // A long notice is cut with an ellipsis instead of widening the window.
    gtk_label_set_ellipsize(GTK_LABEL(status_bar_), PANGO_ELLIPSIZE_END);
    GtkWidget *outer = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    // The content paints the window's background itself, so that a
    // screenshot of it has one.
    gtk_widget_add_css_class(outer, "viewer-content");
    gtk_box_append(GTK_BOX(outer), top);
    gtk_box_append(GTK_BOX(outer), gtk_separator_new(GTK_ORIENTATION_HORIZONTAL));
    gtk_box_append(GTK_BOX(outer), status_bar_);
    gtk_window_set_child(GTK_WINDOW(window_), outer);
    // The widgets still hold GTK's own starting values; this gives them the model's before the
    // window appears, and syncing_ keeps that from being posted.
    syncControls();
    gtk_window_present(GTK_WINDOW(window_));
}

// Registers the window's "win." actions, which are the common entry for buttons, keys and several
// script steps: the buttons name them, the shortcuts activate them, and runScript() does the same
// by name. A new action needs a row in the table and nothing else here.
void ViewerWindow::addActions() {
    GtkEventController *shortcuts = gtk_shortcut_controller_new();
    // After the focused widget has had the key.
    gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_BUBBLE);
    gtk_widget_add_controller(window_, shortcuts);
    // A row without an accelerator gets an action but no key. The lambdas capture nothing, so they
    // convert to plain function pointers and the table can be constexpr.
    struct ActionRow {
        const char *name;
        const char *accelerator;
        void (*run)(ViewerWindow *);
    };
    static constexpr ActionRow kActions[] = {
        {"run-stop", "<Control>r", [](ViewerWindow *w) { w->runStop(); }},
        {"single", "<Control>s", [](ViewerWindow *w) { w->single(); }},
        {"autoset", "<Control>a", [](ViewerWindow *w) { w->command(Message::Kind::Autoset); }},
        {"export-png", nullptr,
         [](ViewerWindow *w) { w->exportTo(Message::Kind::ExportPng, "png"); }},
        {"export-csv", nullptr,
         [](ViewerWindow *w) { w->exportTo(Message::Kind::ExportCsv, "csv"); }},
        {"export-pdf", nullptr,
         [](ViewerWindow *w) { w->exportTo(Message::Kind::ExportPdf, "pdf"); }},
        {"export-npz", nullptr,
         [](ViewerWindow *w) { w->exportTo(Message::Kind::ExportNpz, "npz"); }},
        {"save-png", nullptr, [](ViewerWindow *w) { w->saveAs(Message::Kind::ExportPng, "png"); }},
        {"save-csv", nullptr, [](ViewerWindow *w) { w->saveAs(Message::Kind::ExportCsv, "csv"); }},
        {"save-npz", nullptr, [](ViewerWindow *w) { w->saveAs(Message::Kind::ExportNpz, "npz"); }},
        {"save-pdf", nullptr, [](ViewerWindow *w) { w->saveAs(Message::Kind::ExportPdf, "pdf"); }},
    };
    for (const ActionRow &row : kActions) {
        GSimpleAction *action = g_simple_action_new(row.name, nullptr);
        // The signal's user data is already the window, so the function to run travels on the
        // action itself, under a key the handler looks up.
        g_object_set_data(G_OBJECT(action), "viewer-run", reinterpret_cast<gpointer>(row.run));
        g_signal_connect(action, "activate",
                         G_CALLBACK(+[](GSimpleAction *a, GVariant *, gpointer self) {
                             auto run = reinterpret_cast<void (*)(ViewerWindow *)>(
                                 g_object_get_data(G_OBJECT(a), "viewer-run"));
                             run(static_cast<ViewerWindow *>(self));
                         }),
                         this);
        g_action_map_add_action(G_ACTION_MAP(window_), G_ACTION(action));
        // The window's action map keeps its own reference.
        g_object_unref(action);
        if (row.accelerator) {
            // The shortcut outlives the temporary string, so the name is copied for it, and g_free
            // releases the copy together with the callback action.
            gtk_shortcut_controller_add_shortcut(
                GTK_SHORTCUT_CONTROLLER(shortcuts),
                gtk_shortcut_new(
                    gtk_shortcut_trigger_parse_string(row.accelerator),
                    gtk_callback_action_new(
                        runShortcut, g_strdup((std::string("win.") + row.name).c_str()), g_free)));
        }
    }
}

// Labels and values run in parallel: row i shows labels[i] and sets values[i], so both need the
// same order and length. With labels {"DC", "AC"} and values {"dc", "ac"}, choosing row 1 sets
// "ac".
GtkWidget *ViewerWindow::dropDown(const std::string &setting,
                                  const std::vector<std::string> &labels,
                                  const std::vector<std::string> &values) {
    std::vector<const char *> strings;
    for (const std::string &text : labels) strings.push_back(text.c_str());
    // GTK takes a null-terminated array. The pointers lead into `labels` and need to last just for
    // the call, as the string list copies the texts.
    strings.push_back(nullptr);
    GtkWidget *widget = gtk_drop_down_new_from_strings(strings.data());
    // The handler keeps the binding's raw address. Each binding is allocated on its own, so that
    // address stays the same when bindings_ grows and moves its elements.
    auto &binding = bindings_.emplace_back(new Binding{this, setting, values, widget});
    g_signal_connect(widget, "notify::selected", G_CALLBACK(onDropDown), binding.get());
    return widget;
}

// Whole numbers from 0 to `last` in steps of one; onSpin() reads the value as an integer to match.
GtkWidget *ViewerWindow::spin(const std::string &setting, double last) {
    GtkWidget *widget = gtk_spin_button_new_with_range(0, last, 1);
    wheelScrollsPanel(widget);
    auto &binding = bindings_.emplace_back(new Binding{this, setting, {}, widget});
    g_signal_connect(widget, "value-changed", G_CALLBACK(onSpin), binding.get());
    return widget;
}

// The setting has to be one that reads and takes "on" and "off", the two words that onCheck()
// sends and syncControls() compares with.
GtkWidget *ViewerWindow::check(const std::string &setting, const char *text) {
    GtkWidget *widget = gtk_check_button_new_with_label(text);
    auto &binding = bindings_.emplace_back(new Binding{this, setting, {}, widget});
    g_signal_connect(widget, "toggled", G_CALLBACK(onCheck), binding.get());
    return widget;
}

// The level has no entry in bindings_, as its spin can hold volts while the setting is a position.
// syncLevel() and the three handlers connected here do the conversion.
GtkWidget *ViewerWindow::levelSpin() {
    // A first range in positions; syncLevel() replaces it with volts when the trigger source has a
    // scale.
    level_ = gtk_spin_button_new_with_range(0, SCOPE_SAMPLE_MAX, 1);
    wheelScrollsPanel(level_);
    // The text carries a sign and a unit, which a numeric spin refuses.
    gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(level_), FALSE);
    g_signal_connect(level_, "value-changed", G_CALLBACK(onLevelChanged), this);
    // "output" writes the text for a value and "input" reads a value from the text. The two must
    // agree, or a text the spin wrote itself would be refused or moved.
    g_signal_connect(level_, "output", G_CALLBACK(onLevelOutput), this);
    g_signal_connect(level_, "input", G_CALLBACK(onLevelInput), this);
    return level_;
}

// The button has no click handler of its own: GTK activates the named action, with the window's
// action group found through the widget tree.
GtkWidget *ViewerWindow::button(const char *text, const char *action, const char *tooltip) {
    GtkWidget *widget = gtk_button_new_with_label(text);
    gtk_actionable_set_action_name(GTK_ACTIONABLE(widget), action);
    if (tooltip) gtk_widget_set_tooltip_text(widget, tooltip);
    return widget;
}

// The figures of both channels under the screen, three rows a channel; the
// tooltip of a figure tells what it is. The bar scrolls sideways rather than
// widen the window.
GtkWidget *ViewerWindow::measurementGrid() {
    GtkWidget *grid = gtk_grid_new();
    gtk_widget_add_css_class(grid, "measurements");
    gtk_grid_set_column_spacing(GTK_GRID(grid), 4);
    gtk_grid_set_row_spacing(GTK_GRID(grid), 0);
    for (int channel = 0; channel < 2; ++channel) {
        gtk_grid_attach(GTK_GRID(grid),
                        label(channel == 0 ? "CH1" : "CH2", channel == 0 ? "ch1" : "ch2"), 0,
                        channel * kRowsPerChannel, 1, 1);
        for (std::size_t figure = 0; figure < demo::kQuantityCount; ++figure) {
            // Each figure takes two columns, its name and its value, after column 0 with the
            // channel's name. Figure 9 of CH2 has row 3 + 9 / 7 = 4 and column 1 + 2 * (9 % 7) =
            // 5, with its value in column 6.
            const int row = channel * kRowsPerChannel + static_cast<int>(figure / kFiguresPerRow);
            const int column = 1 + 2 * static_cast<int>(figure % kFiguresPerRow);
            const std::string name(demo::kQuantities[figure].label);
            gtk_grid_attach(GTK_GRID(grid), label(name.c_str()), column, row, 1, 1);
            GtkWidget *value = label("-", "measure");
            // Room for nine characters is kept from the start, so that the columns do not shift as
            // the figures get longer and shorter.
            gtk_label_set_width_chars(GTK_LABEL(value), 9);
            gtk_label_set_xalign(GTK_LABEL(value), 0);
            measurement_labels_[static_cast<std::size_t>(channel)][figure] = value;
            gtk_grid_attach(GTK_GRID(grid), value, column + 1, row, 1, 1);
        }
    }
    GtkWidget *whole = gtk_check_button_new_with_label("Whole record");
    gtk_widget_set_tooltip_text(whole, "Measure the whole record, not only what the screen shows");
    // This switch has no binding; it writes its field of the model and posts it directly.
    g_signal_connect(whole, "toggled", G_CALLBACK(+[](GtkCheckButton *b, gpointer self) {
                         auto *window = static_cast<ViewerWindow *>(self);
                         window->model_.measureWholeRecord = gtk_check_button_get_active(b);
                         window->postSettings();
                     }),
                     this);
    // The first slot after the last figure in CH1's rows: with 20 figures it is slot 6, column 13,
    // and the switch spans the name and value columns there. This needs a last row that is not
    // full: with a multiple of seven the slot would be 0, which a figure already has.
    const auto slot = static_cast<int>(demo::kQuantityCount % kFiguresPerRow);
    gtk_grid_attach(GTK_GRID(grid), whole, 1 + 2 * slot, kRowsPerChannel - 1, 2, 1);
    GtkWidget *scroller = gtk_scrolled_window_new();
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroller), GTK_POLICY_AUTOMATIC,
                                   GTK_POLICY_NEVER);
    // The scroller asks for the grid's own width and height where there is room, instead of the
    // small size a scrolled window would otherwise take.
    gtk_scrolled_window_set_propagate_natural_width(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_propagate_natural_height(GTK_SCROLLED_WINDOW(scroller), TRUE);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scroller), grid);
    return scroller;
}

// Builds the panel from top to bottom and on the way sets run_button_, timebase_, level_ and, for
// a simulated source, unplug_, which later updates reach directly.
GtkWidget *ViewerWindow::controlPanel(const ProducerInfo &info) {
    GtkWidget *box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_widget_add_css_class(box, "viewer-panel");
    gtk_widget_set_margin_start(box, 8);
    gtk_widget_set_margin_end(box, 8);
    gtk_widget_set_margin_top(box, 8);
    gtk_widget_set_margin_bottom(box, 8);

    Section acquisition("Acquisition");
    run_button_ = button("Stop", "win.run-stop", "Run or stop the acquisition (Ctrl+R)");
    acquisition.wide(
        buttonRow({run_button_, button("Single", "win.single", "One capture, then stop (Ctrl+S)"),
                   button("Autoset", "win.autoset",
                          "Ranges, time base and trigger from the signals (Ctrl+A)")}));
    // The labels have to stand in the order of sweepWords(), as the selected row's number picks
    // the word. The same holds for the view, interpolation and trigger source lists.
    acquisition.row("Sweep", dropDown("sweep", {"Auto", "Normal", "Single"}, sweepWords()));
    acquisition.row(
        "View",
        dropDown("view", {"Y-T traces", "X-Y (CH2 against CH1)", "Spectrum (FFT)"}, viewWords()));
    gtk_box_append(GTK_BOX(box), acquisition.frame);

    const std::vector<std::string> volts = voltLabels();
    Section channels("Channels");
    GtkWidget *grid = channels.grid;
    const char *rowNames[] = {"", "Volts/div", "Coupling", "Position"};
    for (int row = 0; row < 4; ++row)
        gtk_grid_attach(GTK_GRID(grid), label(rowNames[row]), 0, row, 1, 1);
    // One column per channel, with the setting names built from its prefix: the second column
    // binds "ch2", "ch2-volts", "ch2-coupling" and "ch2-pos".
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        const std::string name = channel == 0 ? "ch1" : "ch2";
        const int column = static_cast<int>(channel) + 1;
        GtkWidget *on = check(name, channel == 0 ? "CH1" : "CH2");
        gtk_widget_add_css_class(on, name.c_str());
        GtkWidget *controls[] = {on, dropDown(name + "-volts", volts, numbers(volts.size())),
                                 dropDown(name + "-coupling", {"DC", "AC"}, {"dc", "ac"}),
                                 spin(name + "-pos", SCOPE_SAMPLE_MAX)};
        for (int row = 0; row < 4; ++row) {
            // Both channel columns expand, so they share the width that the row names leave.
            gtk_widget_set_hexpand(controls[row], TRUE);
            gtk_grid_attach(GTK_GRID(grid), controls[row], column, row, 1, 1);
        }
    }
    // The grid was filled directly and not through row(), so the section's row count is set by
    // hand.
    channels.rows = 4;
    gtk_box_append(GTK_BOX(box), channels.frame);

    Section horizontal("Horizontal");
    // The setting is the row's index, so the labels can be replaced while running, as show() does
    // when a frame brings new ones.
    timebase_ = dropDown("timebase", info.timebaseLabels, numbers(info.timebaseLabels.size()));
    horizontal.row("Time/div", timebase_);
    horizontal.row("Record",
                   dropDown("record", {"Short (10240)", "Long (32768)"}, {"short", "long"}));
    horizontal.row("Interpolation",
                   dropDown("interp", {"Step", "Linear", "sin(x)/x"}, interpolationWords()));
    gtk_box_append(GTK_BOX(box), horizontal.frame);

    Section trigger("Trigger");
    trigger.row("Source", dropDown("trigger", {"CH1", "CH2", "External"}, triggerSourceWords()));
    trigger.row("Slope", dropDown("slope", {"Rising", "Falling"}, {"rising", "falling"}));
    trigger.row("Level", levelSpin());
    trigger.row("Position %", spin("position", SCOPE_LAST_TRIGGER_POSITION));
    gtk_box_append(GTK_BOX(box), trigger.frame);
    gtk_box_append(GTK_BOX(box), cursors_->section());
    gtk_box_append(GTK_BOX(box), features_->sections());

    Section spectrum("Spectrum");
    // The words are their own labels, so the list cannot get out of step with the values.
    spectrum.row("Window", dropDown("window", windowWords(), windowWords()));
    spectrum.row("Channel", dropDown("fft-channel", {"CH1", "CH2"}, {"ch1", "ch2"}));
    gtk_box_append(GTK_BOX(box), spectrum.frame);

    Section exports("Export");
    exports.row("Save as", buttonRow({button("PNG\u2026", "win.save-png", "The screen as PNG"),
                                      button("CSV\u2026", "win.save-csv", "The capture as CSV"),
                                      button("NPZ\u2026", "win.save-npz", "The capture for numpy"),
                                      button("PDF\u2026", "win.save-pdf", "The report page")}));
    exports.row(
        "Quick",
        buttonRow({button("PNG", "win.export-png", "Into the --out folder, named by the time"),
                   button("CSV", "win.export-csv", "Into the --out folder, named by the time"),
                   button("NPZ", "win.export-npz", "Into the --out folder, named by the time"),
                   button("PDF", "win.export-pdf", "Into the --out folder, named by the time")}));
    if (info.simulated) {
        unplug_ = gtk_check_button_new_with_label("Unplug the simulated unit");
        // Connected with `this` as its data, which is what show() matches on when it blocks the
        // handler.
        g_signal_connect(
            unplug_, "toggled", G_CALLBACK(+[](GtkCheckButton *b, gpointer self) {
                static_cast<ViewerWindow *>(self)->command(
                    gtk_check_button_get_active(b) ? Message::Kind::Unplug : Message::Kind::Plug);
            }),
            this);
        exports.wide(unplug_);
    }
    gtk_box_append(GTK_BOX(box), exports.frame);
    return box;
}

// ----------------------------------------------------------------- controls

void ViewerWindow::onDropDown(GObject *widget, GParamSpec *, gpointer data) {
    auto *binding = static_cast<Binding *>(data);
    const guint selected = gtk_drop_down_get_selected(GTK_DROP_DOWN(widget));
    // With nothing selected GTK gives the largest guint, which this comparison also turns away.
    if (selected < binding->values.size())
        binding->window->change(binding->setting, binding->values[selected]);
}

void ViewerWindow::onSpin(GtkSpinButton *widget, gpointer data) {
    auto *binding = static_cast<Binding *>(data);
    binding->window->change(binding->setting,
                            std::to_string(gtk_spin_button_get_value_as_int(widget)));
}

void ViewerWindow::onCheck(GtkCheckButton *widget, gpointer data) {
    auto *binding = static_cast<Binding *>(data);
    binding->window->change(binding->setting, gtk_check_button_get_active(widget) ? "on" : "off");
}

// The level as a position, whatever the spin holds at the moment: volts are converted by the
// current scale, and a plain number is rounded and clamped, so 99.6 gives 100 and a negative value
// 0.
uint16_t ViewerWindow::levelOfSpin() const {
    const double value = gtk_spin_button_get_value(GTK_SPIN_BUTTON(level_));
    if (level_scale_) return levelForVolts(*level_scale_, value);
    return static_cast<uint16_t>(std::clamp(std::lround(value), long{0}, long{SCOPE_SAMPLE_MAX}));
}

// The volts of the level the spin stands for, as the settings beside the
// screen show them.
std::string ViewerWindow::levelText() const {
    if (!level_scale_) return std::to_string(levelOfSpin());
    return formatLevelVolts(*level_scale_, levelVolts(*level_scale_, levelOfSpin()));
}

// Sends the position and not the volts shown, since that is what the "level" setting takes in
// either mode.
void ViewerWindow::onLevelChanged(GtkSpinButton *, gpointer self) {
    auto *window = static_cast<ViewerWindow *>(self);
    window->change("level", std::to_string(window->levelOfSpin()));
}

gboolean ViewerWindow::onLevelOutput(GtkSpinButton *widget, gpointer self) {
    const auto *window = static_cast<ViewerWindow *>(self);
    // FALSE lets GTK print the plain number itself; TRUE further down says that the text is
    // already written.
    if (!window->level_scale_) return FALSE;
    const std::string text = window->levelText();
    // Setting an equal text again would still replace the content and disturb the cursor and the
    // selection.
    if (text != gtk_editable_get_text(GTK_EDITABLE(widget)))
        gtk_editable_set_text(GTK_EDITABLE(widget), text.c_str());
    return TRUE;
}

gint ViewerWindow::onLevelInput(GtkSpinButton *widget, gdouble *value, gpointer self) {
    const auto *window = static_cast<ViewerWindow *>(self);
    // Without a scale the text is a plain number, which GTK parses itself.
    if (!window->level_scale_) return FALSE;
    const std::string text = gtk_editable_get_text(GTK_EDITABLE(widget));
    // The text as shown stands for the value the spin holds: leaving the
    // field does not move the level to the rounded volts.
    if (text == window->levelText()) {
        *value = gtk_spin_button_get_value(widget);
        return TRUE;
    }
    const std::optional<double> volts = parseVolts(text);
    // Tells GTK that the text cannot be read as volts, so that it is not taken for a value.
    if (!volts) return GTK_INPUT_ERROR;
    *value = *volts;
    return TRUE;
}

void ViewerWindow::change(const std::string &setting, const std::string &value) {
    // Setting a widget from the program emits the same signal as a click. Without this,
    // syncControls() would apply each control back to the model halfway through its own pass.
    if (syncing_) return;
    // A value the model already has posts nothing, so the worker is not given settings without a
    // change in them.
    if (settingValue(model_, setting) == value) return;
    // A refused value posts nothing; the reason goes into the notice, which the next
    // updateStatus() shows.
    if (const std::string error = applySetting(model_, setting, value); !error.empty()) {
        notice_ = error;
        notice_time_ = std::chrono::steady_clock::now();
        return;
    }
    postSettings();
    // A change can move others (a new trigger source takes its own level).
    syncControls();
}

void ViewerWindow::postSettings() {
    // post() returns a number for the message, and a frame's `handled` is compared with the latest
    // one, which is how show() knows that a frame takes account of all that was asked.
    posted_ = worker_->post({Message::Kind::Settings, model_, {}});
    if (ticks_) ticks_->wake();
}

void ViewerWindow::command(Message::Kind kind, const std::string &path) {
    posted_ = worker_->post({kind, model_, path});
    if (ticks_) ticks_->wake();
    // Counts the exports the worker has to answer, so that a script's "quit" can wait for them.
    // Screen PNGs from exportToPath() do not pass here, as the window writes those itself.
    if (exportAction(kind)) ++exports_asked_;
}

void ViewerWindow::runStop() {
    model_.running = !model_.running;
    postSettings();
    syncControls();
}

// The sweep and the running state are set before the command is posted, so the message carries
// them along with the request. The controls follow afterwards.
void ViewerWindow::single() {
    model_.sweep = Sweep::Single;
    model_.running = true;
    command(Message::Kind::Single);
    syncControls();
}

void ViewerWindow::exportTo(Message::Kind kind, const char *extension) {
    exportToPath(kind, (std::filesystem::path(model_.scope.outDir) /
                        ("scopeview-" + timestamp() + "." + extension))
                           .string());
}

// A PNG is a picture of widgets, which has to be rendered on the GTK thread. The other kinds go to
// the worker, and their results come back with a frame.
void ViewerWindow::exportToPath(Message::Kind kind, const std::string &path) {
    if (kind == Message::Kind::ExportPng) {
        exportScreenPng(path);
    } else {
        command(kind, path);
    }
}

void ViewerWindow::saveAs(Message::Kind kind, const char *extension) {
    askSavePath(GTK_WINDOW(window_), std::string("Save the ") + extension + " export",
                model_.scope.outDir, "scopeview-" + timestamp() + "." + extension,
                [this, kind](const std::string &path) {
                    // The answer can come long after the dialog was opened. Once the window is
                    // closing the worker has been stopped, so a late path is dropped.
                    if (!closing_) exportToPath(kind, path);
                });
}

// The slot and the channel are fields that command() has no parameters for, so the message is put
// together here. Both count from 0.
void ViewerWindow::storeReference(std::size_t slot, uint32_t channel) {
    Message message{Message::Kind::StoreReference, model_, {}};
    message.slot = slot;
    message.channel = channel;
    posted_ = worker_->post(std::move(message));
}

// The screen as the window shows it, with the measurements under it: taken
// once the window has laid out and painted what it shows now, as a shot is.
void ViewerWindow::exportScreenPng(const std::string &path) {
    // Paths gather in a list, so several exports asked for before one paint are all written after
    // it.
    pending_exports_.push_back(path);
    waitForPaint();
}

void ViewerWindow::writeScreenPng(const std::string &path) {
    const std::string error = saveWidgetPng(screen_box_, path);
    if (error.empty()) {
        std::error_code failed;
        // The overload with an error code does not throw; if the absolute path cannot be worked
        // out, the notice names the path as it was given.
        const auto absolute = std::filesystem::absolute(path, failed);
        notice_ = "wrote " + (failed ? path : absolute.lexically_normal().string());
    } else {
        notice_ = error;
        std::fprintf(stderr, "scopeview: export-png failed: %s\n", error.c_str());
        std::fflush(stderr);
        // The exit status keeps the failure even if later exports succeed.
        status_ = 1;
    }
    notice_time_ = std::chrono::steady_clock::now();
    std::printf("scopeview: %s\n", notice_.c_str());
    std::fflush(stdout);
    updateStatus();
}

// Writes the whole model into the controls. It runs after edits as well as after adopted settings,
// since one setting can move others.
void ViewerWindow::syncControls() {
    syncing_ = true;
    for (const auto &binding : bindings_) {
        const std::string value = settingValue(model_, binding->setting);
        if (GTK_IS_DROP_DOWN(binding->widget)) {
            const auto found = std::find(binding->values.begin(), binding->values.end(), value);
            // A value that is not in the list leaves the selection as it is.
            if (found != binding->values.end())
                gtk_drop_down_set_selected(GTK_DROP_DOWN(binding->widget),
                                           static_cast<guint>(found - binding->values.begin()));
        } else if (GTK_IS_SPIN_BUTTON(binding->widget)) {
            // std::stod throws on text that is no number, so a setting bound to a spin button must
            // read as one.
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(binding->widget), std::stod(value));
        } else if (GTK_IS_CHECK_BUTTON(binding->widget)) {
            gtk_check_button_set_active(GTK_CHECK_BUTTON(binding->widget), value == "on");
        }
    }
    if (level_) syncLevel();
    if (cursors_) cursors_->sync(model_);
    if (features_) features_->sync(model_);
    // The button names what a click will do, not the present state: "Stop" while running.
    if (run_button_) gtk_button_set_label(GTK_BUTTON(run_button_), model_.running ? "Stop" : "Run");
    syncing_ = false;
}

// The level control's range, step and value for the trigger source and its
// channel's scale. A value that already stands for the model's level stays as
// it was stepped to, so that steps of a fifth of a division do not round
// down to whole positions each time.
void ViewerWindow::syncLevel() {
    GtkSpinButton *spin = GTK_SPIN_BUTTON(level_);
    const uint16_t level = triggerLevel(model_);
    const std::optional<LevelScale> scale = triggerLevelScale(model_);
    // Equal when both scales are absent, or when both are present with the same zero level and
    // volts per division. The dereferences are reached only when both exist.
    const bool sameScale = scale.has_value() == level_scale_.has_value() &&
                           (!scale || (scale->zeroLevel == level_scale_->zeroLevel &&
                                       scale->voltsPerDivision == level_scale_->voltsPerDivision));
    // Has to be worked out before level_scale_ is replaced: levelOfSpin() reads the spin's old
    // value through the old scale, and the new one would give another position for the same
    // number.
    const bool standsForLevel = sameScale && levelOfSpin() == level;
    level_scale_ = scale;
    if (scale) {
        gtk_spin_button_set_digits(spin, static_cast<guint>(levelVoltsDecimals(*scale)));
        // The lower bound comes from the highest position, because the volts fall as the position
        // rises.
        gtk_spin_button_set_range(spin, levelVolts(*scale, SCOPE_SAMPLE_MAX),
                                  levelVolts(*scale, 0));
        // The first increment is for the arrows; the second, one whole division, is for the page
        // keys. Changing the range can clamp the value and emit a signal, which syncing_, set by
        // the caller, makes change() ignore.
        gtk_spin_button_set_increments(spin, levelVoltsStep(*scale), scale->voltsPerDivision);
        if (!standsForLevel) gtk_spin_button_set_value(spin, levelVolts(*scale, level));
    } else {
        gtk_spin_button_set_digits(spin, 0);
        gtk_spin_button_set_range(spin, 0, SCOPE_SAMPLE_MAX);
        gtk_spin_button_set_increments(spin, 1, 10);
        if (!standsForLevel) gtk_spin_button_set_value(spin, level);
    }
    // The text follows the scale even where the value stays.
    gtk_editable_set_text(GTK_EDITABLE(spin), levelText().c_str());
}

// ----------------------------------------------------------------- frames

gboolean ViewerWindow::onFrame(gpointer data) {
    // Takes the allocation over from the worker's sink, so it is freed even when the frame is
    // dropped because the window is closing.
    std::unique_ptr<Delivery> delivery(static_cast<Delivery *>(data));
    if (!delivery->window->closing_) delivery->window->show(std::move(delivery->frame));
    return G_SOURCE_REMOVE;
}

// Takes in one frame on the GTK thread: the accounting with the worker first, then settings and
// labels, and the script last, so that its steps see this frame's state.
void ViewerWindow::show(std::shared_ptr<const Frame> frame) {
    if (ticks_) ticks_->follow(frame->idle);
    // A frame with the picture shown needs no painting; the one that this
    // one replaces before it was painted is done with.
    const bool samePicture = frame_ && frame->image == frame_->image;
    // Each frame is answered with one painted(), here or in onDraw(). If B replaces A before A was
    // drawn, this call answers for A and the draw answers for B. If B has the picture already
    // drawn, this call answers for B, and undrawn_ stays false.
    if (samePicture || undrawn_) worker_->painted();
    undrawn_ = undrawn_ || !samePicture;
    if (received_++ == 0) first_frame_ = std::chrono::steady_clock::now();
    frame_ = std::move(frame);
    // The worker's settings replace the model, except for the screen size: that belongs to the
    // window, and the frame may have been made before the latest resize.
    if (frame_->adopt) {
        const demo::PictureSize size = model_.screenSize;
        model_ = frame_->settings;
        model_.screenSize = size;
        syncControls();
    }
    reportExports(frame_->exports);
    cursors_->showReadout(frame_->cursorReadout);
    if (frame_->timebaseLabels && timebase_) {
        // Replacing the labels can move the selection, and the signal from that must not be
        // applied as a new time base.
        syncing_ = true;
        relabel(timebase_, *frame_->timebaseLabels);
        syncing_ = false;
    }
    if (!frame_->notice.empty()) {
        notice_ = frame_->notice;
        notice_time_ = std::chrono::steady_clock::now();
        std::printf("scopeview: %s\n", notice_.c_str());
        std::fflush(stdout);
    }
    // Figures that did not change leave the labels and their tooltips alone.
    for (std::size_t channel = 0; channel < 2 && frame_->measured; ++channel) {
        // A frame without new measurements skips this loop and leaves the labels standing. A
        // measured frame with nothing for a channel puts "-" in its figures and takes their
        // tooltips away.
        const auto &measurement = frame_->measurements[channel];
        std::array<std::string, demo::kQuantityCount> texts, tips;
        texts.fill("-");
        if (measurement) {
            texts = measurementTexts(*measurement);
            tips = measurementTooltips(*measurement);
        }
        for (std::size_t figure = 0; figure < texts.size(); ++figure) {
            GtkWidget *value = measurement_labels_[channel][figure];
            gtk_label_set_text(GTK_LABEL(value), texts[figure].c_str());
            gtk_widget_set_tooltip_text(value, measurement ? tips[figure].c_str() : nullptr);
        }
    }
    // The toggle is on when the unit is unplugged, so it is compared with the opposite of
    // `connected`. Its handler is blocked and not guarded by syncing_, because it calls command(),
    // which does not look at that flag; otherwise the correction would be sent to the worker as a
    // request.
    if (unplug_ && !frame_->connected !=
                       static_cast<bool>(gtk_check_button_get_active(GTK_CHECK_BUTTON(unplug_)))) {
        // A unit that went away on its own shows in the toggle too.
        g_signal_handlers_block_matched(unplug_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, this);
        gtk_check_button_set_active(GTK_CHECK_BUTTON(unplug_), !frame_->connected);
        g_signal_handlers_unblock_matched(unplug_, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr,
                                          this);
    }
    updateStatus();
    // The same picture has already been answered for and looks no different, so no draw is queued.
    if (!samePicture) gtk_widget_queue_draw(area_);
    // Frames made before the worker handled the last message do not count. With posted_ at 12 and
    // a wait of 2, frames that handled 11, 12 and 12 end the wait at the third.
    if (wait_frames_ > 0 && frame_->handled >= posted_) --wait_frames_;
    runScript();
}

// A failed export, whether a script or a button asked for it, is named on
// stderr and makes the exit status non-zero.
void ViewerWindow::reportExports(const std::vector<ExportResult> &results) {
    for (const ExportResult &result : results) {
        // Failures count as answers too; otherwise a failed export would keep a script's "quit"
        // waiting.
        ++exports_answered_;
        if (result.error.empty()) continue;
        const ExportAction *action = exportAction(result.kind);
        std::fprintf(stderr, "scopeview: %s failed: %s\n", action ? action->name : "export",
                     result.error.c_str());
        std::fflush(stderr);
        status_ = 1;
    }
}

void ViewerWindow::updateStatus() {
    // Until the first frame the bar keeps the "opening" text from build().
    if (!frame_) return;
    std::string text =
        frame_->source + (frame_->connected ? "" : ": DISCONNECTED") + "  |  " + frame_->state;
    char rate[32];
    std::snprintf(rate, sizeof rate, "  |  %.0f fps", frame_rate_);
    text += rate;
    if (!frame_->featureStatus.empty()) text += "  |  " + frame_->featureStatus;
    if (!notice_.empty() && std::chrono::steady_clock::now() - notice_time_ < kNoticeShown)
        text += "  |  " + notice_;
    gtk_label_set_text(GTK_LABEL(status_bar_), text.c_str());
}

void ViewerWindow::onResize(GtkDrawingArea *, int width, int height, gpointer self) {
    auto *window = static_cast<ViewerWindow *>(self);
    // The area can be smaller than the smallest picture that may be made, so each side is raised
    // to that minimum on its own.
    const demo::PictureSize size{
        static_cast<uint32_t>(std::max(width, static_cast<int>(demo::kSmallestPicture.width))),
        static_cast<uint32_t>(std::max(height, static_cast<int>(demo::kSmallestPicture.height)))};
    // Resizes below the minimum can come down to the same picture size, and these post nothing.
    if (size.width == window->model_.screenSize.width &&
        size.height == window->model_.screenSize.height)
        return;
    window->model_.screenSize = size;
    window->postSettings();
}

void ViewerWindow::onDraw(GtkDrawingArea *, cairo_t *context, int, int, gpointer self) {
    auto *window = static_cast<ViewerWindow *>(self);
    // The background is painted first, since the picture is drawn unscaled at the top left and may
    // not yet cover an area that has just grown.
    const demo::Rgb background = demo::kScreenBackground;
    cairo_set_source_rgb(context, background.red / 255.0, background.green / 255.0,
                         background.blue / 255.0);
    cairo_paint(context);
    if (!window->frame_) return;
    cairo_set_source_surface(context, window->frame_->image.get(), 0, 0);
    cairo_paint(context);
    // GTK also redraws for its own reasons. A repeat of the same picture is neither reported to
    // the worker nor counted in the frame rate.
    if (!window->undrawn_) return;
    window->undrawn_ = false;
    window->worker_->painted();
    const auto now = std::chrono::steady_clock::now();
    if (window->painted_++ == 0) {
        window->first_paint_ = now;
        window->rate_start_ = now;
    }
    ++window->rate_frames_;
    const double elapsed = std::chrono::duration<double>(now - window->rate_start_).count();
    // The rate is an average over at least one second: 30 pictures in 1.2 s show as 25 fps. Then
    // the count starts afresh.
    if (elapsed >= 1.0) {
        window->frame_rate_ = static_cast<double>(window->rate_frames_) / elapsed;
        window->rate_frames_ = 0;
        window->rate_start_ = now;
    }
}

gboolean ViewerWindow::onCloseRequest(GtkWindow *, gpointer self) {
    auto *window = static_cast<ViewerWindow *>(self);
    // Set before the worker is stopped, so that frames already queued, late dialogs and the script
    // leave the window alone. FALSE lets GTK go on and close it.
    window->closing_ = true;
    window->worker_->stop();
    return FALSE;
}

// ----------------------------------------------------------------- script

void ViewerWindow::runScript() {
    const std::vector<Step> &script = arguments_.script;
    // The loop runs steps until one of them has to wait. show(), onAfterPaint() and the stdin
    // watch call it again, and step_ remembers the place. It moves on before the step runs, so a
    // step that returns early is not repeated.
    while (step_ < script.size() && wait_frames_ == 0 && pending_shot_.empty() &&
           pending_exports_.empty() && !awaiting_ && !closing_) {
        const Step &step = script[step_++];
        using Kind = Message::Kind;
        if (isSetting(step.name)) {
            change(step.name, step.value);
        } else if (step.name == "wait") {
            // A count above zero ends the loop here, and show() counts it down; with 0 the script
            // goes straight on.
            wait_frames_ = static_cast<uint32_t>(std::stoul(step.value));
        } else if (step.name == "autoset" || step.name == "single" || step.name == "run-stop") {
            // The same actions as the buttons and the keys.
            g_action_group_activate_action(G_ACTION_GROUP(window_), step.name.c_str(), nullptr);
        } else if (step.name == "unplug" || step.name == "plug") {
            command(step.name == "plug" ? Kind::Plug : Kind::Unplug);
        } else if (step.name == "export-png") {
            exportScreenPng(step.value);
            return;
        } else if (const ExportAction *action = exportAction(step.name)) {
            command(action->kind, step.value);
        } else if (step.name == "ref1" || step.name == "ref2") {
            // The step names count from 1 and the slots from 0: "ref1" is slot 0. Any value but
            // "clear" and "ch1" picks the second channel.
            const std::size_t slot = step.name == "ref1" ? 0 : 1;
            if (step.value == "clear") {
                model_.scope.features.references[slot].reset();
                postSettings();
                syncControls();
            } else {
                storeReference(slot, step.value == "ch1" ? 0 : 1);
            }
        } else if (step.name == "print") {
            // "timebase-label" is no setting: it prints the text the drop-down shows, which can
            // change with a frame while the index stays the same.
            const std::string value = step.value == "timebase-label"
                                          ? selectedLabel(timebase_)
                                          : settingValue(model_, step.value);
            std::printf("%s=%s\n", step.value.c_str(), value.c_str());
            std::fflush(stdout);
        } else if (step.name == "where") {
            printLayout();
        } else if (step.name == "await") {
            awaitInput();
            return;
        } else if (step.name == "shot") {
            // Taken once the window has laid out and painted what it shows
            // now; the script goes on from there.
            pending_shot_ = step.value;
            waitForPaint();
            return;
        } else if (step.name == "quit") {
            // The exports asked for are done first: the exit status says
            // whether they were written.
            if (exports_answered_ < exports_asked_) {
                // Steps back so that "quit" comes up again at the next frame, which may carry the
                // answers. Screen PNGs need no count here, as the loop does not get this far while
                // one is pending.
                --step_;
                return;
            }
            // Closing the window sets closing_, which ends the loop even if steps follow.
            quit();
        }
    }
}

void ViewerWindow::waitForPaint() {
    // Connected once, at the first need, and kept after that. The frame clock belongs to a
    // realized window, which build() has seen to by presenting it.
    if (!after_paint_) {
        GdkFrameClock *clock = gtk_widget_get_frame_clock(window_);
        after_paint_ = g_signal_connect(clock, "after-paint", G_CALLBACK(onAfterPaint), this);
    }
    // A window with nothing to change would not paint, and the waiting shot or export would not be
    // taken until something else caused a draw.
    gtk_widget_queue_draw(area_);
}

void ViewerWindow::onAfterPaint(GdkFrameClock *, gpointer self) {
    auto *window = static_cast<ViewerWindow *>(self);
    if (window->closing_) return;
    // The handler stays connected, so it also hears of the paints that nothing waits for.
    if (window->pending_shot_.empty() && window->pending_exports_.empty()) return;
    // Both waiting lists are emptied as they are taken: runScript() below goes on only when they
    // are empty, and a path added later waits for a paint of its own.
    for (const std::string &path : std::exchange(window->pending_exports_, {}))
        window->writeScreenPng(path);
    if (!window->pending_shot_.empty())
        window->screenshot(std::exchange(window->pending_shot_, {}));
    window->runScript();
}

// The window as GTK renders it, through its own renderer, and where the
// screen lies in it, for whoever looks at the picture.
void ViewerWindow::screenshot(const std::string &path) {
    // The window's content drawn afresh, as the window draws it.
    GtkWidget *content = gtk_window_get_child(GTK_WINDOW(window_));
    const int width = gtk_widget_get_width(content), height = gtk_widget_get_height(content);
    const std::string error = saveWidgetPng(content, path);
    const bool saved = error.empty();
    if (!saved) std::fprintf(stderr, "scopeview: shot failed: %s\n", error.c_str());
    const graphene_point_t origin{};
    graphene_point_t at;
    // Where the drawing area starts within the content; if GTK cannot relate the two, 0,0 is used.
    // The printed position adds the screen's place in the picture, so an area at 8,0 with a box at
    // 40,20 gives 48,20.
    if (!gtk_widget_compute_point(area_, content, &origin, &at)) at = origin;
    // A frame is sure to exist: a shot is asked for by the script, which first runs from show().
    const demo::Box &screen = frame_->screen;
    std::printf("shot %s: %s, window %dx%d, screen at %d,%d size %dx%d, frame %llu\n", path.c_str(),
                saved ? "saved" : "NOT SAVED", width, height, static_cast<int>(at.x + screen.left),
                static_cast<int>(at.y + screen.top), static_cast<int>(screen.width),
                static_cast<int>(screen.height), static_cast<unsigned long long>(frame_->number));
    std::fflush(stdout);
    if (!saved) status_ = 1;
}

// Where the widgets a test drives lie in the window, how far the panel is
// scrolled, and what has the focus (with its selected text).
void ViewerWindow::printLayout() const {
    // Gives "x,y WxH" in the window's own coordinates, with 0,0 as the position if GTK cannot
    // relate the widget to the window.
    const auto box = [this](GtkWidget *widget) {
        const graphene_point_t origin{};
        graphene_point_t at{};
        if (!gtk_widget_compute_point(widget, window_, &origin, &at)) at = origin;
        char text[64];
        std::snprintf(text, sizeof text, "%d,%d %dx%d", static_cast<int>(at.x),
                      static_cast<int>(at.y), gtk_widget_get_width(widget),
                      gtk_widget_get_height(widget));
        return std::string(text);
    };
    // The window's widgets lie this far into its surface (past any shadow).
    double surfaceX = 0, surfaceY = 0;
    gtk_native_get_surface_transform(GTK_NATIVE(window_), &surfaceX, &surfaceY);
    std::string text = "layout: origin " + std::to_string(std::lround(surfaceX)) + "," +
                       std::to_string(std::lround(surfaceY)) + "; area " + box(area_) + "; panel " +
                       box(panel_);
    GtkAdjustment *scroll = gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(panel_));
    // The second figure is the farthest the panel can scroll: a content of 900 in a page of 600
    // reads "of 300", and 0 means that it all fits.
    text += "; scrolled " + std::to_string(std::lround(gtk_adjustment_get_value(scroll))) + " of " +
            std::to_string(std::lround(gtk_adjustment_get_upper(scroll) -
                                       gtk_adjustment_get_page_size(scroll)));
    text += "; level " + box(level_);
    for (const auto &binding : bindings_)
        if (binding->setting == "ch1-pos") text += "; ch1-pos " + box(binding->widget);
    if (frame_) {
        const demo::Box &screen = frame_->screen;
        char where[64];
        std::snprintf(where, sizeof where, "; screen %d,%d %dx%d", static_cast<int>(screen.left),
                      static_cast<int>(screen.top), static_cast<int>(screen.width),
                      static_cast<int>(screen.height));
        text += where;
    }
    GtkWidget *focus = gtk_root_get_focus(GTK_ROOT(window_));
    std::string focused = "none";
    if (focus) {
        focused = G_OBJECT_TYPE_NAME(focus);
        if (focus == area_) focused = "screen";
        // The focus lies in the spin button's inner text and not on the spin button, so equality
        // with level_ would not find it.
        if (gtk_widget_is_ancestor(focus, level_)) focused = "level";
    }
    text += "; focus " + focused;
    if (focus && GTK_IS_EDITABLE(focus)) {
        // Equal bounds mean that nothing is selected.
        int start = 0, end = 0;
        gtk_editable_get_selection_bounds(GTK_EDITABLE(focus), &start, &end);
        text += " selection " + std::to_string(start) + "-" + std::to_string(end) + " of '" +
                gtk_editable_get_text(GTK_EDITABLE(focus)) + "'";
    }
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// The script goes on once a line comes on stdin: a test's mouse and keys
// come between.
void ViewerWindow::awaitInput() {
    // Holds runScript() at this step while frames go on arriving and being shown.
    awaiting_ = true;
    std::printf("awaiting input\n");
    std::fflush(stdout);
    GIOChannel *input = g_io_channel_unix_new(0);
    // G_IO_HUP is watched as well, so that a closed stdin lets the script go on instead of leaving
    // it waiting.
    g_io_add_watch(
        input, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP),
        +[](GIOChannel *channel, GIOCondition, gpointer self) -> gboolean {
            gchar *line = nullptr;
            g_io_channel_read_line(channel, &line, nullptr, nullptr, nullptr);
            // The line's content does not matter, only that it came. At the end of input the
            // pointer stays null, which g_free accepts.
            g_free(line);
            auto *window = static_cast<ViewerWindow *>(self);
            window->awaiting_ = false;
            window->runScript();
            return G_SOURCE_REMOVE;
        },
        this);
    // The watch keeps its own reference to the channel until it is removed.
    g_io_channel_unref(input);
}

void ViewerWindow::quit() {
    // At least two of each are needed, as the rates count the intervals between frames: 61 frames
    // within 2 s are 60 intervals, so 30 fps. With a single frame there would be none to measure.
    if (arguments_.printFrameRate && painted_ > 1 && received_ > 1) {
        const auto now = std::chrono::steady_clock::now();
        const double making = std::chrono::duration<double>(now - first_frame_).count();
        const double painting = std::chrono::duration<double>(now - first_paint_).count();
        // The worker makes frames as fast as the window takes them; the
        // window paints at most one per tick of its frame clock.
        std::printf(
            "frame rate: %llu frames made in %.2f s: %.1f fps; %llu painted: %.1f fps (%ux%u "
            "screen, %s "
            "record, %s%s)\n",
            static_cast<unsigned long long>(received_), making,
            static_cast<double>(received_ - 1) / making, static_cast<unsigned long long>(painted_),
            static_cast<double>(painted_ - 1) / painting, model_.screenSize.width,
            model_.screenSize.height, model_.scope.longRecord ? "long" : "short",
            frame_ ? frame_->source.c_str() : "",
            arguments_.unpaced ? ", unpaced" : ", at most 60 a second");
        std::fflush(stdout);
    }
    // Goes through the close request like a click on the window's close button, so
    // onCloseRequest() stops the worker in this case too.
    gtk_window_close(GTK_WINDOW(window_));
}

}  // namespace viewer
