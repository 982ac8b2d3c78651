#pragma once
// The side panel's sections for what the viewer adds over the instrument:
// the probes, averaging and persistence, the math trace and the two
// reference traces. Every change goes out as a setting ("average=16",
// "math=sub"), the way the other controls change theirs; a reference is
// stored from the trace on the screen, which only the frame producer has.

#include <gtk/gtk.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "apps/screen/features.h"
#include "apps/viewer/viewer_settings.h"

namespace viewer {

class FeatureControls {
public:
    struct Hooks {
        std::function<void(const std::string &, const std::string &)> change;
        // Stores the trace of `channel` into REF1 (slot 0) or REF2.
        std::function<void(std::size_t slot, uint32_t channel)> storeReference;
        std::function<void(std::size_t slot)> clearReference;
    };
    explicit FeatureControls(Hooks hooks);
    FeatureControls(const FeatureControls &) = delete;
    FeatureControls &operator=(const FeatureControls &) = delete;

    // The sections, one under the other.
    GtkWidget *sections();
    // The controls follow the settings.
    void sync(const Settings &settings);

private:
    struct ReferenceRow {
        FeatureControls *controls;
        std::size_t slot;
        GtkWidget *source = nullptr;  // CH1 or CH2
        GtkWidget *text = nullptr;    // what is stored
        GtkWidget *shown = nullptr;
    };
    GtkWidget *probeSection();
    GtkWidget *acquisitionSection();
    GtkWidget *mathSection();
    GtkWidget *referenceSection();
    void changeAverage();
    void changePersistence();
    void changeMath();

    Hooks hooks_;
    std::array<GtkWidget *, SCOPE_CHANNEL_COUNT> probes_{};
    GtkWidget *averageOn_ = nullptr;
    GtkWidget *averageCount_ = nullptr;
    GtkWidget *persistenceMode_ = nullptr;
    GtkWidget *persistenceFrames_ = nullptr;
    GtkWidget *math_ = nullptr;
    GtkWidget *mathScale_ = nullptr;
    GtkWidget *mathUnit_ = nullptr;
    std::array<ReferenceRow, demo::kReferenceSlots> references_{};
    bool syncing_ = false;
};

}  // namespace viewer
