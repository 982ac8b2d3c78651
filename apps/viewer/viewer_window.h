#pragma once
// The GTK 4 window: the screen the worker draws, the controls beside it, the
// measurements and the status bar. It runs on the GTK thread and makes no
// library call: it posts the settings to the worker and paints its frames.

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/viewer/cursor_controls.h"
#include "apps/viewer/feature_controls.h"
#include "apps/viewer/frame_ticks.h"
#include "apps/viewer/frame_worker.h"
#include "apps/viewer/viewer_args.h"

namespace viewer {

class ViewerWindow {
public:
    ViewerWindow(GtkApplication *application, const Arguments &arguments);
    ~ViewerWindow();
    ViewerWindow(const ViewerWindow &) = delete;
    ViewerWindow &operator=(const ViewerWindow &) = delete;

    // Non-zero when the instrument could not be opened, a screenshot was
    // not saved or an export failed.
    int status() const { return status_; }
    // The settings as the controls left them.
    const Settings &settings() const { return model_; }

    // One control bound to a setting.
    struct Binding {
        ViewerWindow *window;
        std::string setting;
        std::vector<std::string> values;  // a drop-down's, by position
        GtkWidget *widget;
    };

private:
    void build(const ProducerInfo &info);
    GtkWidget *controlPanel(const ProducerInfo &info);
    GtkWidget *dropDown(const std::string &setting, const std::vector<std::string> &labels,
                        const std::vector<std::string> &values);
    GtkWidget *spin(const std::string &setting, double last);
    GtkWidget *check(const std::string &setting, const char *label);
    GtkWidget *levelSpin();
    GtkWidget *button(const char *label, const char *action, const char *tooltip);
    GtkWidget *measurementGrid();
    void addActions();

    static void onDropDown(GObject *widget, GParamSpec *, gpointer binding);
    static void onSpin(GtkSpinButton *widget, gpointer binding);
    static void onCheck(GtkCheckButton *widget, gpointer binding);
    static void onLevelChanged(GtkSpinButton *widget, gpointer self);
    static gboolean onLevelOutput(GtkSpinButton *widget, gpointer self);
    static gint onLevelInput(GtkSpinButton *widget, gdouble *value, gpointer self);
    static void onResize(GtkDrawingArea *area, int width, int height, gpointer self);
    static void onDraw(GtkDrawingArea *area, cairo_t *context, int width, int height,
                       gpointer self);
    static gboolean onCloseRequest(GtkWindow *, gpointer self);
    static gboolean onFrame(gpointer delivery);
    static void onAfterPaint(GdkFrameClock *clock, gpointer self);
    void waitForPaint();

    void change(const std::string &setting, const std::string &value);
    void postSettings();
    void command(Message::Kind kind, const std::string &path = {});
    void runStop();
    void single();
    void exportTo(Message::Kind kind, const char *extension);
    void exportToPath(Message::Kind kind, const std::string &path);
    void saveAs(Message::Kind kind, const char *extension);
    void storeReference(std::size_t slot, uint32_t channel);
    void syncControls();
    void syncLevel();
    uint16_t levelOfSpin() const;
    std::string levelText() const;
    void show(std::shared_ptr<const Frame> frame);
    void reportExports(const std::vector<ExportResult> &results);
    void updateStatus();
    void runScript();
    void exportScreenPng(const std::string &path);
    void writeScreenPng(const std::string &path);
    void printLayout() const;
    void awaitInput();
    void screenshot(const std::string &path);
    void quit();

    GtkApplication *application_;
    Arguments arguments_;
    Settings model_;
    std::unique_ptr<FrameWorker> worker_;
    std::unique_ptr<FrameTicks> ticks_;  // null unpaced
    GtkWidget *window_ = nullptr;
    GtkWidget *area_ = nullptr;
    GtkWidget *screen_box_ = nullptr;  // the screen and the measurements under it
    GtkWidget *panel_ = nullptr;
    std::unique_ptr<CursorControls> cursors_;
    std::unique_ptr<FeatureControls> features_;
    GtkWidget *timebase_ = nullptr;
    GtkWidget *status_bar_ = nullptr;
    GtkWidget *run_button_ = nullptr;
    GtkWidget *unplug_ = nullptr;
    // The trigger level: volts of the trigger channel, a position for the
    // external input. The spin keeps the volts stepped to; the level is the
    // nearest position, and the text shows that position's volts.
    GtkWidget *level_ = nullptr;
    std::optional<LevelScale> level_scale_;
    std::vector<std::unique_ptr<Binding>> bindings_;
    std::array<std::array<GtkWidget *, demo::kQuantityCount>, 2> measurement_labels_{};
    std::shared_ptr<const Frame> frame_;
    bool undrawn_ = false;
    bool syncing_ = false;
    bool closing_ = false;
    int status_ = 0;
    uint64_t posted_ = 0;
    std::string notice_;
    std::chrono::steady_clock::time_point notice_time_;
    // The frame rate: painted frames, over the last second and in all.
    uint64_t painted_ = 0;
    uint64_t received_ = 0;
    std::chrono::steady_clock::time_point first_frame_;
    std::chrono::steady_clock::time_point first_paint_;
    std::chrono::steady_clock::time_point rate_start_;
    uint64_t rate_frames_ = 0;
    double frame_rate_ = 0;
    // The script.
    std::size_t step_ = 0;
    uint32_t wait_frames_ = 0;
    std::string pending_shot_;
    std::vector<std::string> pending_exports_;  // screen PNGs, taken once painted
    bool awaiting_ = false;                     // the script waits for a line on stdin
    // Exports posted, and those whose result has come back with a frame.
    uint64_t exports_asked_ = 0;
    uint64_t exports_answered_ = 0;
    gulong after_paint_ = 0;
};

}  // namespace viewer
