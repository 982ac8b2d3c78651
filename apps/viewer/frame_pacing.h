#pragma once
// When the viewer makes, draws and measures a frame, without a display: the
// decisions that keep a stopped or unchanged screen from costing anything.
// Time here is the window's frame clock, in seconds, handed in by the caller.

#include <cstdint>
#include <optional>

namespace viewer {

// Measurements at most this often while captures arrive: a reader cannot
// follow figures that change sixty times a second.
constexpr double kMeasurePeriod = 0.25;
// A stopped or disconnected instrument is looked at this often (to see a unit
// come back, or a single capture end) unless a message comes first.
constexpr double kIdlePeriod = 0.25;

// What a picture is made from, beyond the settings that messages bring.
struct PictureInputs {
    bool fresh = false;    // a capture (or a roll step) arrived
    uint64_t handled = 0;  // messages taken so far
    bool connected = true;
};

// Whether the picture must be drawn again: only for a new capture, a message
// taken since the last drawing, or a change of connection.
class RedrawCheck {
public:
    bool needed(const PictureInputs &now);

private:
    std::optional<PictureInputs> drawn_;
};

// Whether to measure now: the first time, at once after a message, and for
// new captures at most once a period of the frame clock.
class MeasureThrottle {
public:
    explicit MeasureThrottle(double period = kMeasurePeriod) : period_(period) {}
    bool due(double clock, bool fresh, uint64_t handled);

private:
    double period_;
    std::optional<double> measuredAt_;
    uint64_t handled_ = 0;
    bool pending_ = false;  // a capture came that the figures do not show yet
};

// When the worker makes its next frame, paced by the frame clock's ticks:
// one frame a tick while the instrument runs; while it is idle, one when a
// message comes or every kIdlePeriod of the clock.
class FrameSchedule {
public:
    // A tick of the frame clock at `clock` seconds.
    void tick(double clock) { lastTick_ = clock; }
    bool due(bool messages, bool idle) const;
    // A frame was made on the last tick.
    void made();
    // The clock of the last frame made (0 before the first tick).
    double madeAt() const { return madeAt_.value_or(0.0); }

private:
    std::optional<double> lastTick_;
    std::optional<double> madeAt_;
};

}  // namespace viewer
