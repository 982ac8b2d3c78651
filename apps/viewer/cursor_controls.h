#pragma once
// The cursors in the window: dragged with the mouse on the screen, moved with
// the arrow keys once the screen has the focus, shown and chosen in a panel
// section that also holds their readout. Every change goes out as a setting
// ("cursor-t1=4.2"), the way the other controls change theirs.

#include <gtk/gtk.h>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "apps/screen/pictures.h"
#include "apps/viewer/viewer_settings.h"

namespace viewer {

class CursorControls {
public:
    struct Hooks {
        // Changes a setting, as a control does.
        std::function<void(const std::string &, const std::string &)> change;
        // The settings in force, and where the screen lies in the drawing area.
        std::function<const Settings &()> settings;
        std::function<std::optional<demo::Box>()> screen;
    };
    explicit CursorControls(Hooks hooks);
    CursorControls(const CursorControls &) = delete;
    CursorControls &operator=(const CursorControls &) = delete;

    // The panel's section: which cursors show, which one the keys move, and
    // the readout.
    GtkWidget *section();
    // The mouse and the keys on the screen's drawing area.
    void attach(GtkWidget *area);
    // The section's controls follow the settings.
    void sync(const Settings &settings);
    void showReadout(const std::vector<demo::SettingsLine> &lines);

private:
    static void onDragBegin(GtkGestureDrag *gesture, double x, double y, gpointer self);
    static void onDragUpdate(GtkGestureDrag *gesture, double dx, double dy, gpointer self);
    static gboolean onKey(GtkEventControllerKey *, guint key, guint, GdkModifierType state,
                          gpointer self);
    std::optional<demo::CursorId> nearest(double x, double y) const;
    void moveTo(demo::CursorId id, double x, double y);
    void step(bool horizontal, bool forward, bool coarse);
    void selectNext();

    Hooks hooks_;
    GtkWidget *area_ = nullptr;
    std::array<GtkWidget *, 3> shown_{};  // time, CH1, CH2
    GtkWidget *selected_ = nullptr;
    GtkWidget *readout_ = nullptr;
    std::vector<std::array<GtkWidget *, 2>> rows_;
    std::vector<demo::SettingsLine> lastReadout_;
    std::optional<demo::CursorId> dragging_;
    double dragStartX_ = 0;
    double dragStartY_ = 0;
    bool syncing_ = false;
};

}  // namespace viewer
