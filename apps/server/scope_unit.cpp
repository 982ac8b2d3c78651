/*
 * Drives one oscilloscope unit through the SDK's calls, reached by a simulator, libscopeusb or the
 * platform's driver. Opening attaches the driver before the first SDK call and settles on a unit.
 * Starting an acquisition only sets the mode; each poll then programmes the unit if the setup
 * differs from the one last programmed, asks for data and folds a capture into the newest record.
 * Clearing programmed_ is how other methods force a fresh start. Each acquisition ends in finish,
 * which goes back to Stopped and answers the waiting callers.
 */
#include "apps/server/scope_unit.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "apps/screen/autoset.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/screen.h"
#include "apps/screen/sim_signals.h"
#include "apps/screen/usb_source.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace server {
namespace {

// An acquisition asks whether the unit is still there after this many polls
// without a capture: sdGetData does not tell a unit that went away.
constexpr uint32_t kPollsBetweenPresenceChecks = 16;
// Polls a single capture may take before it gives up for want of a trigger:
// auto sweep forces one long before on every timebase.
constexpr uint32_t kSinglePollLimit = 1024;
constexpr uint16_t kExternalCentrePosition = 127;
// Channel buffers hold the longest record and the ground line's extent.
constexpr std::size_t kChannelBuffer = SCOPE_GROUND_LINE_ENTRIES;

// 0 is the first channel alone, 1 the second alone, 2 both. With both switched off the answer is 2
// as well, so there is still something to capture.
uint16_t channelMode(const Setup &setup) {
    const bool first = setup.channels[0].display;
    const bool second = setup.channels[1].display;
    if (first == second) return 2;
    return first ? 0 : 1;
}

// Rounds first and clamps while the value is still a long, so the cast cannot wrap: 300 becomes
// 255 and -12.4 becomes 0.
uint16_t clampedPosition(double position) {
    return static_cast<uint16_t>(std::clamp(std::lround(position), 0L, 255L));
}

// What the unit is reached through, attached as scopelink's driver.
struct Reach {
    // At most one of the two pointers is set. Both null means that nothing was attached and the
    // platform's driver is in use.
    ScopeSim *sim = nullptr;
    const ScopeDriver *usb = nullptr;
    std::string source;
};

Reach reachSimulator(const ScopeUnit::Choice &choice, std::string &error) {
    const uint32_t unit = choice.unit.value_or(0);
    ScopeSim *sim = scopesimCreate();
    if (unit != 0) scopesimPlug(sim, unit, 1);
    if (const char *refused = demo::attachSignals(sim, unit, choice.signals)) {
        error = std::string(refused) + ": the simulator refuses this signal";
        // The simulator's driver is not attached yet, so destroying the simulator is all the
        // undoing needed.
        scopesimDestroy(sim);
        return {};
    }
    scopesimSetHighSpeed(sim, unit, choice.signals.fullSpeed ? 0 : 1);
    scopelinkSetDriver(scopesimDriver(sim));
    return {sim, nullptr, "simulator"};
}

// libscopeusb with the configuration found; none found is an error only
// when USB was asked for.
Reach reachUsb(const ScopeUnit::Choice &choice, std::string &error) {
    std::string unreadable;
    const auto found = demo::usb::loadSettings(unreadable);
    if (!found) {
        // A file that cannot be read is an error even without --usb. With no file and no --usb,
        // both the result and the error stay empty, which open takes as leave to go on with the
        // platform's driver.
        if (!unreadable.empty())
            error = "USB settings: " + unreadable + " cannot be read";
        else if (choice.usb)
            error =
                std::string("--usb: no USB configuration; looked in ") + demo::usb::placesLooked();
        return {};
    }
    std::string message;
    const ScopeDriver *table = demo::usb::driver(found->text, message);
    if (!table) {
        error = "USB settings from " + found->source + ": " + message;
        return {};
    }
    scopelinkSetDriver(table);
    return {nullptr, table, "USB (settings from " + found->source + ")"};
}

}  // namespace

// The probe factor multiplies the input's scale: voltIndex 5, 0.5 V per division, with a probe of
// 10 gives 5 V per division at the tip. An unknown channel throws std::out_of_range from at().
double scaleOf(const Setup &setup, uint32_t channel) {
    const ChannelSetup &c = setup.channels.at(channel);
    return demo::voltsPerDivision(c.voltIndex) * c.probe;
}

// Positions fall as the level rises. At 0.5 V per division, a level of 1 V lies two divisions from
// the channel's 0 V line, so 2 * SCOPE_COUNTS_PER_DIVISION is taken off its position. An external
// source counts one volt per division from its own centre.
uint16_t triggerLevelPosition(const Setup &setup) {
    if (setup.triggerSource >= kChannels)
        return clampedPosition(kExternalCentrePosition -
                               setup.triggerLevel * SCOPE_COUNTS_PER_DIVISION);
    const ChannelSetup &c = setup.channels[setup.triggerSource];
    return clampedPosition(c.position - setup.triggerLevel * SCOPE_COUNTS_PER_DIVISION /
                                            scaleOf(setup, setup.triggerSource));
}

// Goes through the rounded and clamped position, so the answer is the level the unit can really
// hold and may differ from the one set.
double triggerLevelVolts(const Setup &setup) {
    return levelVoltsAt(setup, triggerLevelPosition(setup));
}

// The inverse of triggerLevelPosition before its rounding; a fractional position is accepted.
double levelVoltsAt(const Setup &setup, double position) {
    if (setup.triggerSource >= kChannels)
        return (kExternalCentrePosition - position) / SCOPE_COUNTS_PER_DIVISION;
    const ChannelSetup &c = setup.channels[setup.triggerSource];
    return (c.position - position) * scaleOf(setup, setup.triggerSource) /
           SCOPE_COUNTS_PER_DIVISION;
}

// Halves round away from zero: a mean of 127.5 becomes 128. The cast works modulo 65536, so a code
// of -1 would become 65535, the form in which keep reads a signed sample.
std::vector<uint16_t> roundedSamples(const std::vector<double> &codes) {
    std::vector<uint16_t> rounded(codes.size());
    std::transform(codes.begin(), codes.end(), rounded.begin(),
                   [](double code) { return static_cast<uint16_t>(std::lround(code)); });
    return rounded;
}

demo::Options captureOptions(const Setup &setup) {
    demo::Options o;
    o.ch1Volt = setup.channels[0].voltIndex;
    o.ch2Volt = setup.channels[1].voltIndex;
    o.ch1Ac = setup.channels[0].ac;
    o.ch2Ac = setup.channels[1].ac;
    o.ch1Position = setup.channels[0].position;
    o.ch2Position = setup.channels[1].position;
    o.timebase = setup.timebase;
    o.channelMode = channelMode(setup);
    o.triggerSource = setup.triggerSource;
    o.slope = setup.slope;
    o.triggerPosition = setup.triggerPosition;
    o.triggerLevel = triggerLevelPosition(setup);
    o.longRecord = setup.longRecord;
    o.autoset = false;
    for (uint32_t channel = 0; channel < kChannels; ++channel)
        o.features.probe[channel] = setup.channels[channel].probe;
    // The count is passed on only when averaging; otherwise the field keeps the default of
    // demo::Options.
    if (setup.acquireType == AcquireType::Average) o.features.average = setup.averages;
    return o;
}

ScopeUnit::ScopeUnit(Identity identity, ScopeSim *sim, const ScopeDriver *usb)
    : identity_(std::move(identity)), sim_(sim), usb_(usb) {
    for (auto &buffer : buffers_) buffer.assign(kChannelBuffer, 0);
}

std::unique_ptr<ScopeUnit> ScopeUnit::open(const Choice &choice, std::string &error) {
    Reach reach;
    if (choice.simulator) {
        reach = reachSimulator(choice, error);
    } else {
        reach = reachUsb(choice, error);
    }
    // Any text in error counts as failure here, so the caller must pass the string in empty.
    if (!error.empty()) return nullptr;
    if (!reach.sim && !reach.usb) reach.source = "the platform's driver";
    Identity identity;
    identity.simulated = reach.sim != nullptr;
    identity.source = reach.source;
    identity.unit = choice.unit.value_or(0);
    // With no unit asked for, the first that answers is taken. If none does, unit 0 stands and
    // opening still succeeds; a later single then reports that the unit does not answer.
    if (!choice.unit) {
        for (uint32_t unit = 0; unit < SCOPE_UNIT_COUNT; ++unit) {
            if (sdSearchDevice(unit) == 1) {
                identity.unit = unit;
                break;
            }
        }
    }
    std::unique_ptr<ScopeUnit> opened(new ScopeUnit(identity, reach.sim, reach.usb));
    // Called for its side effect of filling in the identity; an absent unit does not fail the
    // opening.
    opened->present();
    return opened;
}

ScopeUnit::~ScopeUnit() {
    // The waiting callers are answered while the object and its driver are still whole.
    finish(scpi::QueuedError{scpi::Error::NoUnit, "the server stops"});
    if (!sim_ && !usb_) return;
    // Detached before the table or the simulator behind it goes, or scopelink would be left with a
    // driver that no longer exists.
    scopelinkSetDriver(nullptr);
    if (usb_) demo::usb::release(usb_);
    if (sim_) scopesimDestroy(sim_);
}

// An fpgaVersion of 0 marks the identity as unread, so a unit that was absent at opening gets its
// version and device id the first time it answers.
bool ScopeUnit::present() {
    const bool found = sdSearchDevice(identity_.unit) == 1;
    if (found && identity_.fpgaVersion == 0) {
        identity_.fpgaVersion = dsoGetFPGAVersion(identity_.unit);
        dsoGetDeviceID(identity_.unit, &identity_.deviceId);
    }
    if (!found) programmed_.reset();  // plugged back in, it starts afresh
    return found;
}

bool ScopeUnit::plugSimulated(bool plugged) {
    if (!sim_) return false;
    scopesimPlug(sim_, identity_.unit, plugged ? 1 : 0);
    if (plugged) programmed_.reset();  // a unit plugged back in starts afresh
    return true;
}

std::optional<bool> ScopeUnit::simulatedPlugged() const {
    if (!sim_) return std::nullopt;
    return scopesimIsPlugged(sim_, identity_.unit) == 1;
}

// Captures still waited for fail first. captures_ is left alone, so record numbers go on rising
// across a reset.
void ScopeUnit::reset() {
    stop();
    setup_ = Setup{};
    programmed_.reset();
    last_.reset();
}

const char *ScopeUnit::state() const {
    switch (mode_) {
    case Mode::Continuous: return "RUN";
    case Mode::Single: return "WAIT";
    case Mode::Stopped: break;
    }
    return "STOP";
}

void ScopeUnit::programme() {
    const uint32_t unit = identity_.unit;
    const demo::Options o = captureOptions(setup_);
    // The levels are read first because sdSetOffset below takes them.
    sdGetChannelLevel(unit, levels_.data(), SCOPE_LEVEL_ENTRIES);
    sdInitLevelRange(unit);
    capture_ = demo::applicationSetup(o);
    // The unit is told Auto or Normal only. Single goes out as Normal, and poll does the stopping
    // after the capture.
    const Sweep sweep = setup_.sweep == Sweep::Auto ? Sweep::Auto : Sweep::Normal;
    trigger_ = {0, 0, 0, static_cast<uint16_t>(sweep), o.slope};
    positions_ = demo::channelPositions(o);
    sdSetVoltageAndCoupling(unit, o.ch1Volt, o.ch2Volt, demo::couplingCode(o.ch1Ac),
                            demo::couplingCode(o.ch2Ac), o.triggerSource);
    sdSetFilt(unit, &trigger_);
    sdSetOffset(unit, &positions_, o.ch1Volt, o.ch2Volt, o.triggerSource, levels_.data());
    sdSetTriggerAndSampleRate(unit, trigger_.triggerSlope, &capture_, trigger_.triggerFilter);
    sdCaptureStart(unit);
    sdTriggerEnabled(unit);
    // The copy is what poll compares with the live setup. Zeroing summed_ with it starts the
    // average again, so captures taken with different setups are not mixed.
    programmed_ = setup_;
    summed_ = 0;
    fruitlessPolls_ = 0;
}

// Ends any acquisition and does not start it again; a caller who wants it running must ask.
bool ScopeUnit::autoset() {
    if (!present()) return false;
    stop();
    const demo::Options given = captureOptions(setup_);
    sdGetChannelLevel(identity_.unit, levels_.data(), SCOPE_LEVEL_ENTRIES);
    const demo::Options chosen =
        demo::withAutoset(given, demo::runAutoset(identity_.unit, given, levels_));
    setup_.channels[0].voltIndex = chosen.ch1Volt;
    setup_.channels[1].voltIndex = chosen.ch2Volt;
    // Keeps the timebase below the slow ones, whatever was chosen.
    setup_.timebase = std::min<uint16_t>(chosen.timebase, SCOPE_FIRST_SLOW_TIMEBASE - 1);
    setup_.triggerSource = chosen.triggerSource;
    setup_.triggerLevel = 0;
    // The autoset may have left the unit with settings of its own, so the next poll must programme
    // it even if the setup came out unchanged.
    programmed_.reset();
    return true;
}

// Nothing is sent to the unit here; the next poll does that if the setup has changed.
void ScopeUnit::run(uint64_t owner, RunFailure onFailure) {
    mode_ = Mode::Continuous;
    owner_ = owner;
    fruitlessPolls_ = 0;
    runFailure_ = std::move(onFailure);
}

void ScopeUnit::single(uint64_t owner, CaptureDone done) {
    if (!present()) {
        done(scpi::QueuedError{scpi::Error::NoUnit,
                               "unit " + std::to_string(identity_.unit) + " does not answer"});
        return;
    }
    // A request made while a single is under way joins it: the first owner stays, and the same
    // finish answers both callers.
    if (mode_ != Mode::Single) {
        programmed_.reset();  // a capture that starts after the command
        mode_ = Mode::Single;
        owner_ = owner;
    }
    // With averaging over 8, the command completes after the eighth capture, not the first.
    capturesWanted_ = setup_.acquireType == AcquireType::Average ? setup_.averages : 1;
    waiting_.push_back(std::move(done));
}

void ScopeUnit::stop() {
    finish(scpi::QueuedError{scpi::Error::NoTrigger, "stopped before a capture completed"});
}

void ScopeUnit::forget(uint64_t owner) {
    if (acquiring() && owner_ == owner) stop();
}

// The mode is reset and the list swapped out before the first callback runs, so a callback may
// start a new acquisition: its entry lands in the emptied waiting_, not in the list being walked.
void ScopeUnit::finish(std::optional<scpi::QueuedError> error) {
    mode_ = Mode::Stopped;
    runFailure_ = nullptr;
    std::vector<CaptureDone> done;
    done.swap(waiting_);
    for (CaptureDone &d : done) d(error);
}

void ScopeUnit::poll() {
    if (mode_ == Mode::Stopped) return;
    if (!programmed_ || *programmed_ != setup_) programme();
    // Taken from programmed_, so the buffers are read with the settings the unit was given.
    const demo::Options o = captureOptions(*programmed_);
    const uint16_t result =
        sdGetData(identity_.unit, o.ch1Volt, o.ch2Volt, buffers_[0].data(), buffers_[1].data(),
                  &capture_, &trigger_, &positions_, levels_.data(), 0);
    // A poll without a capture answers 1.
    if (result == 1) {
        ++fruitlessPolls_;
        // The presence check comes before the poll limit. On poll 1024, a multiple of 16, a
        // missing unit is therefore reported as gone and not as lacking a trigger.
        if (fruitlessPolls_ % kPollsBetweenPresenceChecks == 0 && !present()) {
            const scpi::QueuedError gone{
                scpi::Error::UnitUnplugged,
                "unit " + std::to_string(identity_.unit) + " went away during the capture"};
            // A run has no command waiting for it: its starter hears of it.
            if (mode_ == Mode::Continuous && runFailure_) runFailure_(gone);
            // Comes after runFailure_ has been called, because finish clears it.
            finish(gone);
        } else if (mode_ == Mode::Single && fruitlessPolls_ >= kSinglePollLimit) {
            finish(
                scpi::QueuedError{scpi::Error::NoTrigger,
                                  "no trigger in " + std::to_string(kSinglePollLimit) + " polls"});
        }
        return;
    }
    fruitlessPolls_ = 0;
    keep(o);
    // A run whose sweep is Single also ends by itself.
    const bool once = mode_ == Mode::Single || setup_.sweep == Sweep::Single;
    if (once && summed_ >= capturesWanted_) finish(std::nullopt);
}

// The capture as the newest record: on average, each sample the running
// mean of the last captures, up to the setup's count.
void ScopeUnit::keep(const demo::Options &o) {
    const std::size_t samples = demo::samplesRead(o);
    const bool average = programmed_->acquireType == AcquireType::Average;
    // With averages at 8 the weights run 1, 2, up to 8 and then stay at 8, so from the ninth
    // capture on each new one moves the mean an eighth of the way towards itself.
    const uint32_t weight = average ? std::min(summed_ + 1, programmed_->averages) : 1;
    Record record;
    record.setup = *programmed_;
    for (uint32_t channel = 0; channel < kChannels; ++channel) {
        // A channel that was not digitised leaves its codes empty in the record.
        if (!demo::digitised(o, channel)) continue;
        std::vector<double> &mean = sums_[channel];
        if (summed_ == 0 || mean.size() != samples) mean.assign(samples, 0);
        for (std::size_t i = 0; i < samples; ++i) {
            const double code = std::clamp<double>(static_cast<int16_t>(buffers_[channel][i]),
                                                   SCOPE_SAMPLE_MIN, SCOPE_SAMPLE_MAX);
            // Codes 100 and then 104 give 0 + 100 / 1 = 100, then 100 + 4 / 2 = 102. Without
            // averaging the weight is 1 and the mean is the sample itself.
            mean[i] += (code - mean[i]) / weight;
        }
        record.codes[channel] = mean;
    }
    ++summed_;
    record.captures = weight;
    record.number = ++captures_;
    record.sampleRate = demo::instrumentSampleRate(o.timebase, o.channelMode == 2);
    ScopeSimStatus status{};
    // Where the timebase gives no rate, the simulator's status can supply it; a real unit's record
    // then has none.
    if (!record.sampleRate && sim_ && scopesimGetStatus(sim_, identity_.unit, &status) == 1 &&
        status.sampleRate > 0) {
        record.sampleRate = status.sampleRate;
    }
    last_ = std::move(record);
}

}  // namespace server
