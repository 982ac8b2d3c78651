#pragma once
// The one instrument the server serves, on the SDK's exports: its shared
// setup, its acquisition (advanced one sdGetData poll at a time) and the
// last record. Only the worker thread touches it.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/server/scpi_errors.h"
#include "scope/records.h"
#include "scope/sim.h"

namespace server {

inline constexpr uint32_t kChannels = SCOPE_CHANNEL_COUNT;
// The centre line of the screen in sample counts, and the position that puts
// a channel's 0 V line there.
inline constexpr double kCentreSample = 128;
inline constexpr uint16_t kCentrePosition = 127;

enum class Sweep : uint16_t { Auto = 0, Normal = 1, Single = 2 };
enum class AcquireType : uint8_t { Normal, Average };
inline constexpr uint32_t kMinAverages = 2;
inline constexpr uint32_t kMaxAverages = demo::kMostAveraged;

struct ChannelSetup {
    bool display = true;
    uint32_t voltIndex = 5;  // 0.5 V/div at the input
    bool ac = false;
    uint16_t position = kCentrePosition;  // the 0 V line at the centre
    uint32_t probe = 1;
    bool operator==(const ChannelSetup &) const = default;
};

// What every client shares; *RST restores these values.
struct Setup {
    std::array<ChannelSetup, kChannels> channels{};
    uint16_t timebase = 16;
    uint16_t triggerPosition = 50;
    bool longRecord = false;
    uint16_t triggerSource = 0;  // 0 CH1, 1 CH2, 3 external
    uint16_t slope = 0;          // 0 rising
    double triggerLevel = 0;     // volts at the probe tip (external: at the input)
    Sweep sweep = Sweep::Auto;
    AcquireType acquireType = AcquireType::Normal;
    uint32_t averages = 8;
    bool operator==(const Setup &) const = default;
};

// The setup as the screen library's options hold it (signals aside).
demo::Options captureOptions(const Setup &setup);
// Volts per division at the probe tip of a channel.
double scaleOf(const Setup &setup, uint32_t channel);
// The trigger level's position, 0 to 255, for the setup's level in volts.
uint16_t triggerLevelPosition(const Setup &setup);
// The level that position stands for, in volts: what a query answers.
double triggerLevelVolts(const Setup &setup);
// The level in volts that a position of the level stands for.
double levelVoltsAt(const Setup &setup, double position);

struct Identity {
    uint32_t unit = 0;
    uint16_t deviceId = 0;
    uint32_t fpgaVersion = 0;
    bool simulated = false;
    std::string source;  // what the unit is reached through: "simulator", "USB (...)"
};

// A finished capture: the codes of each digitised channel (averaged when
// the setup asks for it), what it was taken with and its sample rate.
struct Record {
    Setup setup;
    std::array<std::vector<double>, kChannels> codes;
    std::optional<double> sampleRate;
    uint32_t captures = 1;
    uint64_t number = 0;
};

// A record's codes rounded to the SDK's samples, for the screen library.
std::vector<uint16_t> roundedSamples(const std::vector<double> &codes);

// Called once a capture asked for ends: no error, or why it did not.
using CaptureDone = std::function<void(std::optional<scpi::QueuedError>)>;
// Told of the error that ends a continuous run (the unit going away).
using RunFailure = std::function<void(scpi::QueuedError)>;

class ScopeUnit {
public:
    struct Choice {
        std::optional<uint32_t> unit;
        bool simulator = false;
        // libscopeusb with the configuration found; by default it is taken
        // when one exists, and the platform's own driver when none does.
        bool usb = false;
        demo::Options signals;  // the simulator's signals
    };
    // Null with `error` set when nothing can be served.
    static std::unique_ptr<ScopeUnit> open(const Choice &choice, std::string &error);
    ~ScopeUnit();
    ScopeUnit(const ScopeUnit &) = delete;
    ScopeUnit &operator=(const ScopeUnit &) = delete;

    const Identity &identity() const { return identity_; }
    ScopeSim *simulator() const { return sim_; }
    Setup &setup() { return setup_; }
    void reset();

    // RUN: captures one after another; SINGle: one; STOP ends either and
    // fails the captures still asked for. `owner` is the client that asked.
    void run(uint64_t owner, RunFailure onFailure = {});
    void single(uint64_t owner, CaptureDone done);
    void stop();
    // A client went away: its acquisition ends.
    void forget(uint64_t owner);
    bool acquiring() const { return mode_ != Mode::Stopped; }
    const char *state() const;

    // sdAutoset on the unit: the ranges, the timebase and the trigger source
    // it chooses go into the setup. False when the unit does not answer.
    bool autoset();

    // One sdGetData poll of the acquisition, reprogramming first when the
    // setup changed.
    void poll();

    const std::optional<Record> &last() const { return last_; }
    bool present();

    // The simulated unit plugged in or pulled out, as a user would do it; an
    // acquisition finds out the way it would with a real unit. False when the
    // unit is not simulated.
    bool plugSimulated(bool plugged);
    // Whether the simulated unit is plugged in; nothing when it is not simulated.
    std::optional<bool> simulatedPlugged() const;

private:
    enum class Mode : uint8_t { Stopped, Continuous, Single };
    ScopeUnit(Identity identity, ScopeSim *sim, const ScopeDriver *usb);
    void programme();
    void finish(std::optional<scpi::QueuedError> error);
    void keep(const demo::Options &o);

    Identity identity_;
    ScopeSim *sim_;
    const ScopeDriver *usb_;
    Setup setup_;
    std::optional<Setup> programmed_;
    Mode mode_ = Mode::Stopped;
    uint64_t owner_ = 0;
    std::vector<CaptureDone> waiting_;
    RunFailure runFailure_;
    uint32_t fruitlessPolls_ = 0;
    uint32_t capturesWanted_ = 1;
    std::array<uint16_t, SCOPE_LEVEL_ENTRIES> levels_{};
    CaptureSetup capture_{};
    TriggerSettings trigger_{};
    ChannelPositions positions_{};
    std::array<std::vector<uint16_t>, kChannels> buffers_;
    std::array<std::vector<double>, kChannels> sums_;
    uint32_t summed_ = 0;
    std::optional<Record> last_;
    uint64_t captures_ = 0;
};

}  // namespace server
