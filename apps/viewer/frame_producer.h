#pragma once
// The viewer's frames, made without a display: the instrument (a unit found
// on the bus, or the simulator), its acquisition through the SDK's cycle or
// roll mode, and each frame drawn into a cairo image surface through the
// SDK's drawing exports. Every library call of the viewer happens here, on
// the one thread that owns the producer.

#include <cairo.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "apps/screen/export_metadata.h"
#include "apps/screen/pictures.h"
#include "apps/viewer/feature_frames.h"
#include "apps/viewer/frame_pacing.h"
#include "apps/viewer/layer_pool.h"
#include "apps/viewer/measurements.h"
#include "apps/viewer/viewer_settings.h"
#include "scope/records.h"
#include "scope/sim.h"

namespace viewer {

// What the producer is asked to do, in the order the window asked.
struct Message {
    enum class Kind {
        Settings,
        Autoset,
        Single,
        ExportPng,
        ExportCsv,
        ExportPdf,
        ExportNpz,
        Plug,
        Unplug,
        StoreReference
    };
    Kind kind = Kind::Settings;
    Settings settings;  // for Settings and Single
    std::string path;   // for the exports
    // For StoreReference: REF1 (0) or REF2, and the channel stored there.
    std::size_t slot = 0;
    uint32_t channel = 0;
};

using Image = std::shared_ptr<cairo_surface_t>;

// What became of one export: the file asked for and, when it was not
// written, why ("cannot write PATH: REASON").
struct ExportResult {
    Message::Kind kind = Message::Kind::ExportPng;
    std::string path;
    std::string error;  // empty: written
};

struct Frame {
    Image image;        // an RGB24 surface of settings.screenSize
    Settings settings;  // what the frame was made with
    // The producer changed the settings itself (autoset chose, a single
    // capture ended): the window takes them over.
    bool adopt = false;
    std::array<std::optional<Measurement>, SCOPE_CHANNEL_COUNT> measurements;
    std::string source;  // "simulator, unit 0 (--sim)", "unit 1"
    bool connected = true;
    std::string state;   // "running", "stopped", "waiting for trigger", "rolling", ...
    std::string notice;  // what the last command did, once
    std::vector<ExportResult> exports;  // the exports taken before this frame, in order
    uint64_t handled = 0;               // messages taken before this frame
    uint64_t number = 0;
    bool fresh = false;    // a capture (or a roll step) arrived for this frame
    bool idle = false;     // stopped or disconnected: nothing comes without a message
    bool measured = true;  // the measurements are new; else the last frame's again
    demo::Box screen{};    // where the graticule lies in the image
    std::vector<demo::SettingsLine> cursorReadout;  // of the cursors shown
    // "average 5 of 16, persistence 8 frames, REF1 CH1"; empty: none on.
    std::string featureStatus;
    // The Time/div list's labels for the channels, record length and trigger source
    // in force.
    std::shared_ptr<const std::vector<std::string>> timebaseLabels;
};

// Where the viewer's instrument comes from: by default USB when a
// configuration exists, else the platform driver's first unit, else the
// simulator; --sim and --usb choose one.
enum class SourceChoice { Default, Simulator, Usb };

// The instrument behind the viewer. Over USB, libscopeusb's table; without a
// unit on the bus (or when told to), the simulator with the options' signals.
// Either is attached as scopelink's driver for the instrument's lifetime.
class Instrument {
public:
    // Null with `error` set when the simulator refuses a signal, or when USB
    // is asked for and there is no configuration or it is refused.
    static std::unique_ptr<Instrument> open(SourceChoice choice, const demo::Options &options,
                                            std::string &error);
    ~Instrument();
    Instrument(const Instrument &) = delete;
    Instrument &operator=(const Instrument &) = delete;

    uint32_t unit() const { return unit_; }
    ScopeSim *simulator() const { return sim_; }
    const std::string &description() const { return description_; }
    // Seconds on the instrument's clock: the simulator's own, else the host's.
    double now() const;

private:
    Instrument(uint32_t unit, ScopeSim *sim, std::string description,
               const ScopeDriver *usb = nullptr);
    static std::unique_ptr<Instrument> openUsb(const std::string &settings,
                                               const std::string &source,
                                               const demo::Options &options, std::string &error);
    uint32_t unit_;
    ScopeSim *sim_;
    std::string description_;
    const ScopeDriver *usb_;
};

class FrameProducer {
public:
    FrameProducer(Instrument &instrument, const Settings &initial);
    FrameProducer(const FrameProducer &) = delete;
    FrameProducer &operator=(const FrameProducer &) = delete;

    void apply(const Message &message);
    // A frame, measured afresh. With the frame clock's time: drawn again only
    // when its picture changed, and measured at most every kMeasurePeriod.
    std::shared_ptr<const Frame> produce();
    std::shared_ptr<const Frame> produce(double clock);
    // Nothing arrives without a message: stopped, or the unit is away.
    bool idle() const { return !settings_.running || !connected_; }

    // "16: 1 ms/div" for each timebase: the time a division of the screen
    // spans with the channels and record length in force; "roll" for the slow.
    std::vector<std::string> timebaseLabels() const;
    // What the last frame's picture shows, and how its kept layer was made.
    const demo::PictureContent &lastContent() const { return lastContent_; }
    Erase lastErase() const { return layers_.lastErase(); }

private:
    bool sameCapture(const demo::Options &a, const demo::Options &b) const;
    void programme();
    void resetRoll();
    bool acquire();
    bool roll();
    void checkConnection();
    demo::PictureContent content() const;
    demo::PictureContent rollContent() const;
    std::optional<double> recordRate() const;
    void measure(Frame &frame) const;
    Image draw(const demo::PictureContent &content, demo::Box &screen);
    void autoset();
    bool placeSwings(demo::Options &chosen);
    bool captureAtCentre(const demo::Options &chosen);
    void exportTo(const Message &message);
    std::string exportPng(const std::string &path) const;
    std::string exportCsv(const std::string &path, uint32_t &rows) const;
    std::string exportNpz(const std::string &path) const;
    struct ExportColumns {
        std::array<demo::CsvChannel, SCOPE_CHANNEL_COUNT> channels;
        uint32_t rows;
        uint32_t zero;  // the row of time 0
    };
    ExportColumns exportColumns() const;
    demo::ExportInfo exportInfo() const;
    std::shared_ptr<const std::vector<std::string>> labelsInForce();
    std::string stateText(bool fresh) const;
    std::shared_ptr<const Frame> produce(std::optional<double> clock);

    Instrument &instrument_;
    Settings settings_;
    std::optional<demo::Options> programmed_;
    bool connected_ = true;
    bool rearm_ = false;
    std::array<uint16_t, SCOPE_LEVEL_ENTRIES> levels_{};
    CaptureSetup setup_{};
    TriggerSettings trigger_{};
    ChannelPositions positions_{};
    std::array<std::vector<uint16_t>, SCOPE_CHANNEL_COUNT> record_;
    std::optional<demo::Options> captured_;  // the options of the capture in record_
    std::chrono::system_clock::time_point capturedAt_;
    RollTiming timing_{};
    std::array<std::vector<uint16_t>, SCOPE_CHANNEL_COUNT> rollBuffers_;
    uint32_t rollSteps_ = 0;
    bool adopt_ = false;
    std::string notice_;
    std::vector<ExportResult> exports_;
    uint64_t handled_ = 0;
    uint64_t frames_ = 0;
    uint32_t waitingPolls_ = 0;
    Image lastImage_;
    LayerPool layers_;  // the scope screen's pictures, kept and erased
    demo::PictureContent lastContent_;
    FeatureFrames features_;
    std::shared_ptr<const std::vector<std::string>> labels_;
    // The channel mode, record length and trigger source of labels_.
    std::tuple<uint16_t, bool, uint16_t> labelsFor_{};
    demo::Box lastScreen_{};
    RedrawCheck redraw_;
    MeasureThrottle measureThrottle_;
    std::array<std::optional<Measurement>, SCOPE_CHANNEL_COUNT> lastMeasurements_;
};

}  // namespace viewer
