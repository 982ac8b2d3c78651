// Soak: random export calls on the simulator, with invariants checked after
// every call. Not part of the test suites; run by hand:
//
//     ./build/default/tests/soak [calls] [seed]
//
// Four units take calls of every kind with random arguments, in range and
// out of it; units 1 to 3 are now and then unplugged, plugged back in (a
// power cycle) or given failing and short transfers, by the simulator or by
// the test kit's adapter in front of it. After each call:
//  - no caller buffer was written past either end (guard zones around each),
//  - no record the call only reads changed,
//  - no device handle is open, and the library kept the driver seam's contract,
//  - the result is the documented one where the unit's state fixes it,
//  - what the simulator understood from the wire (its status, memory records
//    and flash) agrees with what was sent to a unit that had no faults.
// Prints the calls per second; exits 1 after the first failures.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "common/instrument.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "tests/kit/faulting_driver.h"
#include "tests/kit/guarded_buffer.h"

namespace {

namespace inst = scope::instrument;

// Also serves as the value for "no unit": run() sets currentUnit_ to it before each action, and
// any index from here up has no model.
constexpr uint32_t kUnits = SCOPESIM_UNIT_COUNT;
constexpr uint32_t kBufferEntries = inst::kGroundLineEntries;
// Tested between calls only. A single call can fail several checks, so the final count may end a
// little above this limit.
constexpr int kFailureLimit = 20;

// ---------------------------------------------------------------- buffers

// The buffers and records of one call, each between two guard zones.
class Guarded : public scope::test::GuardedBuffers {
public:
    // What is wrong, or empty.
    std::string check() const {
        // Both checks compare against what the buffers held when they were handed out, so this
        // must run after the library call and while the object still exists. Only the first
        // problem found is reported.
        if (!guardsIntact()) return "a buffer was written past one of its ends";
        if (!inputsUnchanged()) return "a read-only record changed";
        return {};
    }
};

// ---------------------------------------------------------------- model

// What a unit should have understood from the wire; nothing where a fault,
// a power cycle or a call the model does not follow leaves it open.
struct UnitModel {
    // Follows scopesimPlug: the constructor sets it and plugging() flips it. The expected results
    // for absent units rest on it.
    bool plugged = false;
    // Stays true even after the armed faults have been used up, because the model can't tell when
    // that happens. Only the clearing branch of faults() resets it, for all units at once.
    bool faulty = false;        // faults armed since the last clear
    // While this is false, a voltage call may skip relays the library believes are already set, so
    // the range decade and the coupling can't be predicted. A successful InitLevelRange makes it
    // true again.
    bool relaysInStep = false;  // the library's relay cache matches the unit
    // A voltage index is kept in two parts because they travel separately: the step is index % 3
    // and the decade is the group of three. Index 7 is step 1 in decade 2, and checkStatus() joins
    // them again as 2 * 3 + 1.
    std::array<std::optional<uint32_t>, 2> rangeStep, rangeDecade, acCoupled;
    std::optional<uint32_t> filterBits, logicData, channelInput, longRecord;
    // The memory records last written; they survive a power cycle.
    std::optional<uint8_t> deviceAddress;
    std::optional<std::pair<uint8_t, uint8_t>> calData;

    // Only a healthy unit is held to exact values. A plugged unit with faults may have received
    // part of what was sent, and an absent one received nothing.
    bool healthy() const { return plugged && !faulty; }
    // Leaves the plugged and faulty flags and the memory records alone, which is what a power
    // cycle needs. It also drops relaysInStep, so a caller that wants to keep that flag has to
    // save it first, as untracked() does.
    void forgetSettings() {
        relaysInStep = false;
        rangeStep = rangeDecade = acCoupled = {};
        filterBits = logicData = channelInput = longRecord = std::nullopt;
    }
    // For faults: a write to the memory records may have been lost or may have arrived, so they
    // are unknown as well.
    void forgetEverything() {
        forgetSettings();
        deviceAddress = std::nullopt;
        calData = std::nullopt;
    }
};

// Each action draws its arguments, places them in a Guarded, calls the library, checks the result
// and records in the unit's model what a healthy unit must now hold. Then comes taintedIfFaulty()
// where settings were sent, and checkAfterCall() last, because it compares that model with the
// simulator. An action that records nothing and doesn't call untracked() thereby also checks that
// its calls leave the known settings as they were.
class Soak {
public:
    // The members are initialised in the order of their declaration, so sim_ has to stay declared
    // ahead of adapter_, which is built from the simulator's driver.
    explicit Soak(uint64_t seed)
        : sim_(scopesimCreate()), adapter_(*scopesimDriver(sim_)), random_(seed) {
        adapter_.setControlRule(
            [this](const scope::test::Event &control) { return cutVendorReads(control); });
        // Must come before the InitLevelRange calls below, which reach the units through this
        // driver.
        scopelinkSetDriver(adapter_.table());
        scopesimLogSetCapacity(sim_, 0);
        for (uint32_t unit = 0; unit < kUnits; ++unit) {
            scopesimPlug(sim_, unit, 1);
            // Brings the library's relay cache to a known start for this unit, which is why
            // relaysInStep may be set below. The settings themselves stay empty in the model, so
            // checkStatus() compares none of them until a call has sent them.
            InitLevelRange(unit);
            models_[unit].plugged = true;
            models_[unit].relaysInStep = true;
        }
    }
    // The library is detached first, so that it doesn't keep a driver table whose simulator is
    // gone.
    ~Soak() {
        scopelinkSetDriver(nullptr);
        scopesimDestroy(sim_);
    }
    // The control rule holds this object's address and the destructor destroys sim_. A copy would
    // share the rule's target and destroy the simulator twice.
    Soak(const Soak &) = delete;
    Soak &operator=(const Soak &) = delete;

    // Runs up to `calls` calls, fewer once kFailureLimit checks failed.
    void run(uint64_t calls);
    uint64_t callsMade() const { return callsMade_; }
    int failures() const { return failures_; }
    // Calls and seconds per kind of call.
    void printBreakdown() const;

private:
    // One row of the weighted table. The weight is relative to the sum of all rows, and the name
    // is kept by pointer in current_, so it must outlive the run, as a string literal does.
    struct Action {
        const char *name;
        int weight;
        void (Soak::*run)();
    };
    static const std::vector<Action> &actions();

    // ---- random arguments
    uint32_t below(uint32_t n) {
        // n must be at least 1: with 0, the upper bound n - 1 would wrap to 0xFFFFFFFF and the
        // draw could be any 32-bit value.
        return std::uniform_int_distribution<uint32_t>(0, n - 1)(random_);
    }
    // below(100) gives 0 to 99, so chance(3) is true for 0, 1 and 2, chance(0) is false at every
    // draw and chance(100) true at every draw.
    bool chance(uint32_t percent) { return below(100) < percent; }
    // About 3 in 100 draws name a unit that doesn't exist, from 4 to 0xFFFF. The range ends at 16
    // bits, so cutting the number to 16 bits can't turn it into one of the real units.
    uint32_t anyUnit() { return chance(3) ? 4 + below(0xFFFC) : below(kUnits); }
    // Mostly the valid indexes 0 to 8. The 5 percent of wide draws can land on a valid index too,
    // so users must test the value rather than assume it is out of range.
    uint32_t voltIndex() { return chance(5) ? below(0x10000) : below(9); }
    // Half of the setups get the caller's short-record code and the others get 3. Callers pass 0
    // or 10, depending on the call under test. The braces make the draws happen from left to
    // right, so a seed gives the same setup whatever order the compiler uses for function
    // arguments.
    CaptureSetup anySetup(uint16_t shortCode) {
        return CaptureSetup{static_cast<uint16_t>(below(5)),
                            static_cast<uint16_t>(below(4)),
                            static_cast<uint16_t>(below(inst::kTimebaseCount)),
                            static_cast<uint16_t>(below(101)),
                            static_cast<uint16_t>(chance(50) ? shortCode : 3),
                            static_cast<uint16_t>(chance(10))};
    }
    ChannelPositions anyPositions() {
        const auto p = [this] { return static_cast<uint16_t>(below(256)); };
        return ChannelPositions{p(), p(), p(), p(), p()};
    }
    // A square wave between 28 and 228, which starts high and has a period of 50 to 2049 entries.
    // With a period of 50, entries 0 to 24 are 228 and entries 25 to 49 are 28, so triggers and
    // spectra have real edges to work on.
    std::vector<uint16_t> anyRecord(std::size_t count) {
        std::vector<uint16_t> record(count);
        const uint32_t period = 50 + below(2000);
        for (std::size_t i = 0; i < count; ++i)
            record[i] = static_cast<uint16_t>(128 + 100 * ((i % period) * 2 < period ? 1 : -1));
        return record;
    }
    std::vector<uint16_t> levelTable() {
        std::vector<uint16_t> levels(inst::kLevelEntries);
        scopesimFactoryLevelTable(levels.data());
        return levels;
    }

    // ---- checks
    void expect(bool condition, const std::string &what);
    // Both sides are 64 bits wide, so results of 16 bits, 32 bits and pointer size can share one
    // comparison without being cut short.
    void expectResult(uint64_t result, uint64_t expected) {
        expect(result == expected,
               "result " + std::to_string(result) + ", expected " + std::to_string(expected));
    }
    void checkAfterCall(const Guarded &buffers);
    // The adapter's fault: vendor reads of one unit cut short.
    scope::test::Verdict cutVendorReads(const scope::test::Event &control);
    void checkStatus(uint32_t unit);
    // Null for a unit number without a model, so callers must test the pointer before use.
    UnitModel *modelOf(uint32_t unit) { return unit < kUnits ? &models_[unit] : nullptr; }
    // False for numbers beyond the last unit as well. Such a unit is therefore expected to behave
    // like an unplugged one.
    bool plugged(uint32_t unit) const { return unit < kUnits && models_[unit].plugged; }
    // The actions use this together with plugged() to tell three cases apart: healthy gives exact
    // results, absent gives the documented refusal, and plugged with faults leaves most results
    // open.
    bool healthy(uint32_t unit) const { return unit < kUnits && models_[unit].healthy(); }
    // The unit's model after a call the model does not follow in detail; it
    // moves no relay, so the relays stay as much in step as they were.
    void untracked(uint32_t unit) {
        UnitModel *model = modelOf(unit);
        if (!model) return;
        // Saved first because forgetSettings() clears it. Without this, the decade and coupling
        // checks would stay off after each untracked call until the next InitLevelRange.
        const bool inStep = model->relaysInStep;
        model->forgetSettings();
        model->relaysInStep = inStep;
    }
    // Belongs after the call and before checkAfterCall(). Since it drops relaysInStep too, a unit
    // whose faults are later cleared gets no decade or coupling checks until InitLevelRange has
    // run on it again.
    void taintedIfFaulty(uint32_t unit) {
        if (unit < kUnits && models_[unit].faulty) models_[unit].forgetEverything();
    }

    // ---- actions
    void setVoltageAndCoupling();
    void setRangeStepOnly();
    void initLevelRange();
    void setFilters();
    void setLogicData();
    void setChannelInput();
    void setRamLength();
    void setTriggerAndSampleRate();
    void setOffsets();
    void captureCommands();
    void captureState();
    void channelData();
    void identity();
    void deviceAddress();
    void calibrationData();
    void levelRecord();
    void flashImage();
    void spectrum();
    void deviceStretch();
    void displayCalls();
    void softwareTrigger();
    void sdkForwarding();
    void acquisitionStep();
    void rollStep();
    void autoset();
    void pauses();
    void plugging();
    void faults();

    // Of the vendor reads of `unit`, let `skip` pass, then deliver at most
    // `bytes` bytes in each of the following `count`.
    struct VendorCut {
        uint32_t unit = 0;
        uint32_t skip = 0;
        uint32_t count = 0;
        uint32_t bytes = 0;
    };

    // Owned: created in the constructor and destroyed in the destructor. It must stay declared
    // before adapter_.
    ScopeSim *sim_;
    scope::test::FaultingDriver adapter_;
    // There is one cut for all units. Arming a new one replaces the old one, while the earlier
    // unit stays marked faulty until faults are cleared.
    std::optional<VendorCut> vendorCut_;
    // All random choices come from this one generator, so a seed repeats a run with the same
    // build. Another standard library may map the same numbers to other draws, and another
    // compiler may evaluate function arguments in a different order.
    std::mt19937_64 random_;
    std::array<UnitModel, kUnits> models_{};
    // The last address each unit reported with a capture state of 2 or more. It starts at 0, and
    // channelData() uses it so that some readouts begin where a real capture did.
    std::array<uint32_t, kUnits> triggerAddress_{};
    // Counts from 1 and is printed with each failure. Running again with the same seed and this
    // number as the call count ends at the failing call.
    uint64_t call_ = 0;
    const char *current_ = "";
    // Set by each action that addresses a unit, before any check, as it selects the unit for the
    // failure text and for checkStatus(). At kUnits the status check is skipped.
    uint32_t currentUnit_ = 0;
    int failures_ = 0;
    uint64_t callsMade_ = 0;
    // This and seconds_ run parallel to the rows of actions(). They are empty until run() sizes
    // them, so printBreakdown() may only be called after it.
    std::vector<uint64_t> counts_;
    std::vector<double> seconds_;
};

// Weights in calls per about 1100; autoset, with its dozens of captures, and
// the flash image, 16384 vendor requests, are the rare ones.
const std::vector<Soak::Action> &Soak::actions() {
    // Built once and shared, so run() and printBreakdown() see the same rows at the same indexes.
    // The weights add up to 1076, so a weight of 1 comes to about 930 calls in a million, and
    // plugging happens about once in 108 calls.
    static const std::vector<Action> kActions{
        {"dsoSetVoltageAndCoupling", 80, &Soak::setVoltageAndCoupling},
        {"dsoSetVoltageAndCouplingFirst", 30, &Soak::setRangeStepOnly},
        {"InitLevelRange", 20, &Soak::initLevelRange},
        {"dsoSetFilt", 50, &Soak::setFilters},
        {"dsoSetLogicData", 40, &Soak::setLogicData},
        {"dsoSetChIn", 40, &Soak::setChannelInput},
        {"dsoSetRamLength", 40, &Soak::setRamLength},
        {"dsoSetTriggerAndSampleRate(New)", 60, &Soak::setTriggerAndSampleRate},
        {"dsoSetOffset", 50, &Soak::setOffsets},
        {"capture commands", 80, &Soak::captureCommands},
        {"dsoGetCaptureState", 80, &Soak::captureState},
        {"dsoGetChannelData", 40, &Soak::channelData},
        {"identity", 30, &Soak::identity},
        {"device address", 40, &Soak::deviceAddress},
        {"calibration data", 40, &Soak::calibrationData},
        {"level table", 30, &Soak::levelRecord},
        {"flash image", 5, &Soak::flashImage},
        {"spectrum", 20, &Soak::spectrum},
        {"dsoFFTBuffer", 20, &Soak::deviceStretch},
        {"display calls", 40, &Soak::displayCalls},
        {"software trigger", 30, &Soak::softwareTrigger},
        {"sdk forwarding", 80, &Soak::sdkForwarding},
        {"sdGetData", 60, &Soak::acquisitionStep},
        {"sdGetScrollData", 30, &Soak::rollStep},
        {"sdAutoset", 1, &Soak::autoset},
        {"pauses", 20, &Soak::pauses},
        {"plugging", 10, &Soak::plugging},
        {"faults", 10, &Soak::faults},
    };
    return kActions;
}

// Reports and counts but doesn't stop the action, so the code after a failed check still runs and
// must cope with the bad value.
void Soak::expect(bool condition, const std::string &what) {
    if (condition) return;
    ++failures_;
    std::fprintf(stderr, "call %llu, %s on unit %u: %s\n", static_cast<unsigned long long>(call_),
                 current_, currentUnit_, what.c_str());
}

void Soak::checkAfterCall(const Guarded &buffers) {
    // The library has returned by now, but the action's buffers still exist. The guards are tested
    // for calls without a unit too.
    const std::string problem = buffers.check();
    expect(problem.empty(), problem);
    // Handles are counted twice, by the simulator and by the adapter in front of it. The adapter's
    // count of opens against closes also shows a handle that was closed more than once.
    expect(scopesimOpenHandles(sim_) == 0, "a device handle stayed open");
    expect(adapter_.openHandles() == 0 && adapter_.opens() == adapter_.closes(),
           "opens and closes differ");
    expect(adapter_.misuses() == 0, "a call on a handle that is not open");
    // Actions without a unit, and units that don't exist, have no model to compare.
    if (currentUnit_ < kUnits) checkStatus(currentUnit_);
}

// Compares the simulator's view with the model, field by field. An empty field in the model means
// unknown and is passed over, so a unit fresh from a power cycle is compared only on what has been
// sent since, and on its memory records.
void Soak::checkStatus(uint32_t unit) {
    const UnitModel &model = models_[unit];
    // The memory records outlive unplugging, but they are compared again only once the unit is
    // back.
    if (!model.healthy()) return;
    ScopeSimStatus status{};
    scopesimGetStatus(sim_, unit, &status);
    // Takes the expected value as an optional so that unknown fields pass silently. The text names
    // both values, and for the memory records it relies on the caller having tested that there is
    // one.
    const auto agrees = [&](const std::optional<uint32_t> &expected, uint32_t actual,
                            const char *field) {
        if (expected && *expected != actual)
            expect(false, std::string(field) + " is " + std::to_string(actual) + ", sent " +
                              std::to_string(*expected));
    };
    for (uint32_t ch = 0; ch < 2; ++ch) {
        // The unit reports one index, so both parts must be known. Decade 1 and step 2 have to
        // show up as index 5.
        if (model.rangeStep[ch] && model.rangeDecade[ch])
            agrees(*model.rangeDecade[ch] * 3 + *model.rangeStep[ch], status.voltIndex[ch],
                   ch ? "CH2 range" : "CH1 range");
        agrees(model.acCoupled[ch], status.acCoupled[ch], ch ? "CH2 coupling" : "CH1 coupling");
    }
    agrees(model.filterBits, status.filterBits, "filter bits");
    agrees(model.logicData, status.logicData, "logic data");
    agrees(model.channelInput, status.channelInput, "channel input");
    agrees(model.longRecord, status.longRecord, "record length");

    uint8_t address = 0, first = 0, second = 0;
    scopesimGetDeviceAddress(sim_, unit, &address);
    scopesimGetCalData(sim_, unit, &first, &second);
    if (model.deviceAddress) agrees(*model.deviceAddress, address, "device address");
    if (model.calData) {
        agrees(model.calData->first, first, "first calibration byte");
        agrees(model.calData->second, second, "second calibration byte");
    }
}

// Picks actions by weight until the calls or the permitted failures are used up. The breakdown
// starts afresh on each run, while callsMade_ and failures_ carry on, so after a run that reached
// the limit another would make no calls.
void Soak::run(uint64_t calls) {
    const auto &table = actions();
    std::vector<int> weights;
    for (const Action &action : table) weights.push_back(action.weight);
    // Gives row i with probability weight / sum, so rows may be added or changed without the
    // weights having to reach a particular total.
    std::discrete_distribution<std::size_t> pick(weights.begin(), weights.end());
    counts_.assign(table.size(), 0);
    seconds_.assign(table.size(), 0.0);
    for (call_ = 1; call_ <= calls && failures_ < kFailureLimit; ++call_) {
        const std::size_t index = pick(random_);
        const Action &action = table[index];
        current_ = action.name;
        // Cleared before each action, so that one without a unit isn't checked or reported against
        // the unit of the call before it.
        currentUnit_ = kUnits;
        // The time covers the whole action, with the making of its arguments and its checks, so
        // the figures are not those of the library alone.
        const auto start = std::chrono::steady_clock::now();
        (this->*action.run)();
        seconds_[index] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++counts_[index];
        ++callsMade_;
    }
}

void Soak::printBreakdown() const {
    const auto &table = actions();
    for (std::size_t i = 0; i < table.size(); ++i) {
        std::printf("  %-34s %9llu calls %8.2f s\n", table[i].name,
                    static_cast<unsigned long long>(counts_[i]), seconds_[i]);
    }
}

// ---------------------------------------------------------------- front end

uint32_t decadeOf(uint32_t volt) { return volt < 3 ? 0 : volt < 6 ? 1 : 2; }

// The call is expected to give 1 in every state, absent units included, so the real check is the
// comparison of the unit's range and coupling with the model afterwards.
void Soak::setVoltageAndCoupling() {
    const uint32_t unit = currentUnit_ = anyUnit();
    const std::array<uint32_t, 2> volts{voltIndex(), voltIndex()};
    // Of the three values only 1 is expected to leave the channel without AC coupling; 0 and 2
    // both count as AC.
    const std::array<uint32_t, 2> couplings{below(3), below(3)};
    const uint32_t source = below(5);
    Guarded buffers;
    const bool viaSdk = chance(30);
    const auto set = viaSdk ? sdSetVoltageAndCoupling : dsoSetVoltageAndCoupling;
    const uint16_t result = set(unit, volts[0], volts[1], couplings[0], couplings[1], source);
    expectResult(result, 1);
    if (UnitModel *model = modelOf(unit); model && model->healthy()) {
        const auto inRange = [&](std::size_t ch) { return (volts[ch] & 0xFFFF) <= 8; };
        // The range step goes out only when both indexes are in range.
        if (inRange(0) && inRange(1)) model->rangeStep = {volts[0] % 3, volts[1] % 3};
        // Unlike the step, the decade and the coupling are tracked for each channel alone. Take
        // indexes 3 and 4 followed by 7 and 20: the steps stay as they were, CH1 goes to decade 2
        // with its old step 0, and the unit must report index 6. CH2 becomes unknown.
        for (std::size_t ch = 0; ch < 2; ++ch) {
            if (model->relaysInStep && inRange(ch)) {
                model->rangeDecade[ch] = decadeOf(volts[ch]);
                model->acCoupled[ch] = couplings[ch] != 1;
            } else {
                // An index out of range, or a relay cache out of step, leaves open which relays
                // moved. Keeping the old values here would report false failures.
                model->rangeDecade[ch] = model->acCoupled[ch] = std::nullopt;
            }
        }
    }
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

// Sends the step without the relays, so only rangeStep changes in the model. With decade 1 known
// and a new index of 8, the step is 2 and the unit must report 1 * 3 + 2 = 5, not 8.
void Soak::setRangeStepOnly() {
    const uint32_t unit = currentUnit_ = anyUnit();
    const uint32_t ch1 = below(9), ch2 = below(9);
    Guarded buffers;
    const uint16_t result = dsoSetVoltageAndCouplingFirst(unit, ch1, ch2, below(3), below(3));
    // With faults armed the result is open, so neither branch applies to a plugged unit that is
    // faulty.
    if (healthy(unit)) {
        expectResult(result, 1);
        models_[unit].rangeStep = {ch1 % 3, ch2 % 3};
    } else if (!plugged(unit)) {
        expectResult(result, 0);
    }
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

// The value is the same for present and absent units. This is the one action that can bring
// relaysInStep back after a power cycle or a fault. The decade and coupling stay unknown until the
// next voltage call sends them.
void Soak::initLevelRange() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    const uint32_t result = chance(50) ? InitLevelRange(unit) : sdInitLevelRange(unit);
    expectResult(result, 0xFFFFFFFFu);
    // The next relay update writes every slot, so the relays follow again.
    if (UnitModel *model = modelOf(unit); model && model->healthy()) model->relaysInStep = true;
    checkAfterCall(buffers);
}

void Soak::setFilters() {
    const uint32_t unit = currentUnit_ = anyUnit();
    const uint32_t a = below(4), b = below(4), c = below(4);
    Guarded buffers;
    const uint16_t result = dsoSetFilt(unit, a, b, c);
    expectResult(result, plugged(unit) ? 1 : 0);
    // Arguments run from 0 to 3, but only the lowest bit of each counts. The values 3, 2 and 1
    // give 1 | 0 | 4 = 5.
    if (healthy(unit)) models_[unit].filterBits = (a & 1) | (b & 1) << 1 | (c & 1) << 2;
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

void Soak::setLogicData() {
    const uint32_t unit = currentUnit_ = anyUnit();
    // Wider than a byte on purpose: 0x3A5 must reach the unit as 0xA5.
    const uint32_t value = below(0x400);
    Guarded buffers;
    const uint16_t result = dsoSetLogicData(unit, value);
    if (healthy(unit)) {
        expectResult(result, 1);
        models_[unit].logicData = value & 0xFF;
    } else if (!plugged(unit)) {
        expectResult(result, 0);
    }
    // Expected to give 1 in every state, even for an absent unit, unlike the setter above.
    expectResult(dsoGetLogicData(unit), 1);
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

uint32_t channelInputOf(uint32_t mode) {
    constexpr std::array<uint32_t, 4> kSent{0, 1, 2, 1};  // mode 3 is sent as 1
    // Only the low two bits count, so 6 is sent as 2, and 7 acts as mode 3 and is sent as 1.
    return kSent[mode & 3];
}

void Soak::setChannelInput() {
    const uint32_t unit = currentUnit_ = anyUnit();
    const uint32_t mode = below(8);
    Guarded buffers;
    // The result depends on presence alone: 1 is expected even while faults are armed. Whether the
    // value arrived is checked only on a healthy unit.
    expectResult(dsoSetChIn(unit, mode), plugged(unit) ? 1 : 0);
    if (healthy(unit)) models_[unit].channelInput = channelInputOf(mode);
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

void Soak::setRamLength() {
    const uint32_t unit = currentUnit_ = anyUnit();
    // Half the draws are the short record. The others go past 16 bits, and since only the low 16
    // count, 0x10000 must also select the short record.
    const uint32_t code = chance(50) ? 0 : below(0x20000);
    Guarded buffers;
    expectResult(dsoSetRamLength(unit, code), plugged(unit) ? 1 : 0);
    if (healthy(unit)) models_[unit].longRecord = (code & 0xFFFF) != 0;
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

// Takes one of three calls that set the trigger and the sampling. They touch several settings at
// once, so the model forgets the settings first and then records only those it can predict.
void Soak::setTriggerAndSampleRate() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    const CaptureSetup setup = anySetup(0);
    const CaptureSetup *record = buffers.input(setup);
    const uint32_t slope = below(2);
    switch (below(3)) {
    case 0:
        expectResult(dsoSetTriggerAndSampleRate(unit, slope, record), plugged(unit) ? 1 : 0);
        untracked(unit);
        break;
    case 1:
        // Goes on through its steps when the unit is absent, and gives 1.
        expectResult(dsoSetTriggerAndSampleRateNew(unit, slope, record, below(2), below(2),
                                                   below(2), below(4), below(0x10000)),
                     1);
        // Must come before the two assignments below, as it would wipe them.
        untracked(unit);
        if (healthy(unit)) {
            models_[unit].channelInput = channelInputOf(setup.channelMode);
            models_[unit].longRecord = setup.recordLength != 0;
        }
        break;
    default: {
        CaptureSetup sdkSetup = anySetup(10);
        // Passed as an output because the call may change the record while it works. It must be
        // back to its first state on return, so it is compared with the untouched sdkSetup.
        CaptureSetup *written = buffers.output(sdkSetup);
        expectResult(sdSetTriggerAndSampleRate(unit, slope, written, below(2)), 1);
        expect(std::memcmp(written, &sdkSetup, sizeof sdkSetup) == 0,
               "sdSetTriggerAndSampleRate did not restore the record length");
        untracked(unit);
    }
    }
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

// The model has no field for offsets, so beyond the result, which is 1 even for an absent unit,
// this checks that the buffers are respected and that no known setting moves.
void Soak::setOffsets() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    const auto levels = levelTable();
    const uint16_t result = chance(50) ? dsoSetOffset(unit, buffers.input(anyPositions()), below(9),
                                                      below(9), below(5), buffers.input(levels))
                                       : sdSetOffset(unit, buffers.input(anyPositions()), below(9),
                                                     below(9), below(5), buffers.input(levels));
    expectResult(result, 1);
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

// ---------------------------------------------------------------- capture

void Soak::captureCommands() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    const uint64_t expected = plugged(unit) ? 1 : 0;
    // The start is expected to succeed on any plugged unit, with or without faults. The two calls
    // below are held to a result only where no faults are armed.
    expectResult(chance(50) ? dsoCaptureStart(unit) : sdCaptureStart(unit), expected);
    const uint32_t enabled = chance(50) ? dsoTriggerEnabled(unit) : sdTriggerEnabled(unit);
    const uint32_t forced = chance(50) ? dsoForceTrigger(unit) : sdForceTrigger(unit);
    if (healthy(unit) || !plugged(unit)) {
        expectResult(enabled, expected);
        expectResult(forced, expected);
    }
    checkAfterCall(buffers);
}

void Soak::captureState() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    // The fill value lies above 16 bits, so on a plugged unit a call that leaves the address
    // unwritten fails the range check below, faults or not.
    uint32_t *address = buffers.output<uint32_t>(1, 0xDEADBEEF);
    const uint16_t state = dsoGetCaptureState(unit, address);
    if (!plugged(unit)) {
        expectResult(state, 0);
        expect(buffers.unchanged(address), "the trigger address was written for an absent unit");
    } else {
        expect(*address <= 0xFFFF, "a trigger address above 16 bits");
        if (healthy(unit)) expect(state <= 2, "a capture state above 2");
        // Kept for channelData(), which starts half of its valid readouts from this address.
        if (unit < kUnits && state >= 2) triggerAddress_[unit] = *address;
    }
    checkAfterCall(buffers);
}

void Soak::channelData() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    const CaptureSetup setup = anySetup(0);
    // Both buffers have room for a long record even when the setup asks for a short one. The fill
    // pattern lets unchanged() tell whether anything was placed.
    uint16_t *ch1 = buffers.output<uint16_t>(inst::kLongRecordSamples, 0x5A5A);
    uint16_t *ch2 = buffers.output<uint16_t>(inst::kLongRecordSamples, 0x5A5A);
    const uint32_t samples =
        setup.recordLength ? inst::kLongRecordSamples : inst::kShortRecordSamples;
    const bool outside = chance(5);
    const uint32_t known = unit < kUnits ? triggerAddress_[unit] : 0;
    // The known address may come from a capture with another record length, so it is reduced to
    // the present one. The Gray code is address ^ (address >> 1): 5 becomes 7. Setting bit 31 for
    // an outside address keeps it far beyond any record after decoding, because the top bit
    // decodes to itself.
    const uint32_t address = outside      ? samples + below(100)
                             : chance(50) ? known % samples
                                          : below(samples);
    // The address goes Gray-coded, as the capture state gives it.
    const uint32_t gray = outside ? 0x80000000u | address : address ^ (address >> 1);
    const uint16_t result =
        dsoGetChannelData(unit, ch1, ch2, buffers.input(setup), buffers.input(anyPositions()), gray,
                          below(21), below(21));
    // Both refusals are expected whether or not faults are armed, since neither depends on a
    // transfer.
    if (outside || !plugged(unit)) {
        expectResult(result, 0);
        expect(buffers.unchanged(ch1) && buffers.unchanged(ch2),
               "the buffers changed on a refused readout");
    } else {
        // Whether a unit streams all that is asked for depends on what it
        // has captured; a readout that could not read it all gives 0 and
        // places nothing.
        expect(result <= 1, "gave " + std::to_string(result));
        if (result == 0)
            expect(buffers.unchanged(ch1) && buffers.unchanged(ch2),
                   "a readout that gave 0 changed the buffers");
    }
    checkAfterCall(buffers);
}

// ---------------------------------------------------------------- memory

void Soak::identity() {
    // Takes real units only, because the expected values are first planted in the simulator, which
    // works for an unplugged unit as well.
    const uint32_t unit = currentUnit_ = below(kUnits);
    const uint8_t low = static_cast<uint8_t>(below(256)), high = static_cast<uint8_t>(below(256));
    const uint8_t calTrig = static_cast<uint8_t>(below(256));
    scopesimSetFpgaVersion(sim_, unit, low, high);
    scopesimSetCalTrigState(sim_, unit, calTrig);
    Guarded buffers;
    const uint32_t version = dsoGetFPGAVersion(unit);
    const uint32_t state = dsoGetCalTrigState(unit);
    if (healthy(unit)) {
        // The version is high * 1000 + low, cut to 16 bits. With high 200 and low 7, 200007 wraps
        // to 3399.
        expectResult(version, (high * 1000u + low) % 65536u);
        expectResult(state, calTrig);
    } else if (!plugged(unit)) {
        expectResult(version, 0);
        expectResult(state, 0);
    }
    checkAfterCall(buffers);
}

void Soak::deviceAddress() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    const uint16_t value = static_cast<uint16_t>(below(0x10000));
    // The two pairs of calls reach the same stored address, so both are checked against one model
    // field. They differ in how the value is passed to the write.
    const bool asId = chance(50);
    const uint32_t written =
        asId ? dsoSetDeviceID(unit, value) : dsoSetDeviceAddress(unit, buffers.input(value));
    uint16_t *read = buffers.output<uint16_t>(1, 0xBEEF);
    const uint32_t got = asId ? dsoGetDeviceID(unit, read) : dsoGetDeviceAddress(unit, read);
    if (!plugged(unit)) {
        expectResult(written, 0);
        expectResult(got, 0);
        expect(buffers.unchanged(read), "the address was written for an absent unit");
    } else if (healthy(unit)) {
        expectResult(written, 1);
        expectResult(got, 1);
        // Only the low byte is stored: 0x1234 reads back as 0x34. The fill value 0xBEEF has a high
        // byte, so an unwritten output can't pass for a match.
        expectResult(*read, value & 0xFF);
        models_[unit].deviceAddress = static_cast<uint8_t>(value & 0xFF);
    } else if (got == 0) {
        expect(buffers.unchanged(read), "a failed address read wrote the output");
    }
    // The write may or may not have arrived on a faulty unit, so the stored address must become
    // unknown.
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

void Soak::calibrationData() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    // Full 16-bit arguments, of which the unit keeps the low byte: 0x1FF must read back as 0xFF.
    // The casts to uint8_t below keep the same byte for the model.
    const uint32_t first = below(0x10000), second = below(0x10000);
    const uint16_t written = dsoSetCalData(unit, first, second);
    uint16_t *a = buffers.output<uint16_t>(1, 0xBEEF);
    uint16_t *b = buffers.output<uint16_t>(1, 0xBEEF);
    const uint16_t got = dsoGetCalData(unit, a, b);
    if (!plugged(unit)) {
        expectResult(written, 0);
        expectResult(got, 0);
        expect(buffers.unchanged(a) && buffers.unchanged(b), "written for an absent unit");
    } else if (healthy(unit)) {
        expectResult(written, 1);
        expectResult(got, 1);
        expect(*a == (first & 0xFF) && *b == (second & 0xFF), "calibration bytes read back wrong");
        models_[unit].calData = {static_cast<uint8_t>(first), static_cast<uint8_t>(second)};
    }
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

void Soak::levelRecord() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    // Mostly the size of a whole table in bytes, otherwise 0 to 199. A count of 0 is a valid case:
    // both calls must still give 1 on a healthy unit, and the comparison has nothing to do.
    const uint32_t count = chance(80) ? 2 * inst::kLevelEntries : below(200);
    std::vector<uint16_t> bytes(count);
    // Each entry stands for one byte on the unit, so the high half must be dropped: 0xABCD reads
    // back as 0xCD.
    for (auto &byte : bytes) byte = static_cast<uint16_t>(below(0x10000));
    const uint16_t written = dsoSetChannelLevel(unit, buffers.input(bytes), count);
    uint16_t *read = buffers.output<uint16_t>(count, 0xBEEF);
    const uint16_t got = dsoGetChannelLevel(unit, read, count);
    if (!plugged(unit)) {
        expectResult(written, 0);
        expectResult(got, 0);
        expect(buffers.unchanged(read), "the level table was written for an absent unit");
    } else if (healthy(unit)) {
        expectResult(written, 1);
        expectResult(got, 1);
        bool same = true;
        for (uint32_t i = 0; i < count; ++i) same = same && read[i] == (bytes[i] & 0xFF);
        expect(same, "the level table read back wrong");
    }
    // Put the factory table back, so that offsets and gains stay sensible.
    if (unit < kUnits) {
        // Written straight into the simulator, so it takes effect on absent units and while faults
        // are armed, when a library call might fail.
        const auto factory = levelTable();
        scopesimSetLevelTable(sim_, unit, factory.data());
    }
    checkAfterCall(buffers);
}

void Soak::flashImage() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    std::vector<uint8_t> image(SCOPESIM_FLASH_SIZE);
    const uint8_t step = static_cast<uint8_t>(below(256));
    // The i / 64 term makes 64-byte blocks differ even when step is 0: the first is all 0, the
    // next all 1. For any step, two blocks less than 256 apart differ at every offset, so blocks
    // swapped or repeated over such a distance show up in the comparison.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint8_t>(i * step + i / 64);
    const uint32_t written = dsoWriteFlash(unit, buffers.input(image));
    uint8_t *read = buffers.output<uint8_t>(SCOPESIM_FLASH_SIZE, 0);
    const uint32_t got = dsoReadFlash(unit, read);
    if (!plugged(unit)) {
        expectResult(written, 0);
        expectResult(got, 0);
        expect(buffers.unchanged(read), "the flash buffer was written for an absent unit");
    } else {
        // The read gives 1 on any plugged unit, so under faults its result says nothing about the
        // data. The contents are therefore compared on healthy units only.
        expectResult(got, 1);  // whatever the chunks gave
        if (healthy(unit)) {
            expectResult(written, 1);
            expect(std::memcmp(read, image.data(), image.size()) == 0, "the flash read back wrong");
        }
    }
    checkAfterCall(buffers);
}

// ---------------------------------------------------------------- calculations

void Soak::spectrum() {
    Guarded buffers;
    const auto record = anyRecord(inst::kLongRecordSamples);
    // A power of two from 2 to 4096. The output below has exactly this many entries, so one bin
    // too many lands in the guard zone.
    const uint32_t bins = 1u << (1 + below(12));
    const FftSetup setup{0, static_cast<uint16_t>(below(4)), static_cast<uint16_t>(bins), 0, 1.0};
    double *amplitudes = buffers.output<double>(bins, 0.0);
    expectResult(dsoFFT(buffers.input(setup), buffers.input(record), below(100), amplitudes), 1);
    const uint32_t half = 1 + below(6000);
    uint16_t *reduced = buffers.output<uint16_t>(8192, 0);
    // The null source in the next call must be refused with 0 for the same length and output.
    expectResult(dsoFFTGetSamples(buffers.input(record), half, reduced), 1);
    expectResult(dsoFFTGetSamples(nullptr, half, reduced), 0);
    checkAfterCall(buffers);
}

void Soak::deviceStretch() {
    Guarded buffers;
    const CaptureSetup setup = anySetup(0);
    // Only 4 is accepted and returned. The remaining draws are mostly other selectors, which must
    // give 0 and leave the output alone.
    const uint32_t selector = chance(80) ? 4 : below(10);
    uint16_t *output = buffers.output<uint16_t>(40000, 0x7777);
    const uint16_t result =
        dsoFFTBuffer(buffers.input(setup), selector, output, buffers.input(anyRecord(10240)));
    expectResult(result, (selector & 0xFFFF) == 4 ? 4 : 0);
    if (result == 0) expect(buffers.unchanged(output), "a refused stretch wrote its output");
    checkAfterCall(buffers);
}

// Needs no unit. The null handles and the small fixed geometry let the drawing calls run without a
// window, so what is checked is their results and their use of the buffers, not a picture.
void Soak::displayCalls() {
    Guarded buffers;
    const CaptureSetup setup = anySetup(10);
    const PanelGeometry panel{500, 400, 10, 10, 10, 10};
    const auto record = anyRecord(kBufferEntries);
    uint16_t *display = buffers.output<uint16_t>(kBufferEntries, 0);
    const uint16_t mode = static_cast<uint16_t>(below(3));
    const uint16_t stretched =
        sdChannelDataBuffer(buffers.input(setup), mode, display, buffers.input(record));
    // Up to the last zoom timebase the call gives the timebase itself, so 0 is a correct result
    // for timebase 0. Above it, the result is 1.
    expect(stretched == (setup.timebase <= inst::kLastZoomTimebase ? setup.timebase : 1),
           "sdChannelDataBuffer gave " + std::to_string(stretched));
    uint16_t *trace = buffers.output<uint16_t>(inst::kTraceValues, 0);
    expectResult(sdGetDisplayData(buffers.input(setup), trace, buffers.input(record)), 1);
    expectResult(sdMainPanelDrawGrid(nullptr, buffers.input(panel)), 1);
    const auto traceValues = anyRecord(inst::kRollValues);
    expectResult(sdDisplayData(nullptr, buffers.input(panel), below(2), buffers.input(traceValues),
                               buffers.input(TraceColor{1, 2, 3})),
                 1);
    expectResult(sdDisplayDataXYMode(nullptr, buffers.input(panel), 1, buffers.input(traceValues),
                                     buffers.input(traceValues)),
                 1);
    double *perDivision = buffers.output<double>(1, 0.0);
    // Its output isn't compared; the guard zones around the single double are the check.
    sdDisplaySampling(below(2), below(2), below(3), below(inst::kTimebaseCount), 0, perDivision);
    expectResult(reinterpret_cast<uintptr_t>(PageGDICalls(nullptr, 640, 480)), 1);
    checkAfterCall(buffers);
}

void Soak::softwareTrigger() {
    Guarded buffers;
    const uint32_t position = below(101);
    const uint32_t level = below(256);
    // Each of the two trigger calls gets its own guarded buffer made from these values, so what
    // the first does to its buffer doesn't feed the second. Only the found position is passed on.
    const std::vector<uint16_t> values = anyRecord(kBufferEntries);
    const uint16_t found =
        sdSoftFindTriggerPoint(position, 0, level, below(2), buffers.output(values));
    const uint16_t copied = sdSoftFindTriggerPointCopy(position, found, buffers.output(values));
    expect(copied <= 1, "sdSoftFindTriggerPointCopy gave " + std::to_string(copied));
    uint16_t *ground = buffers.output<uint16_t>(kBufferEntries, 0);
    expectResult(sdChannelInGND(level, ground), 1);
    // The line is the level turned upside down: level 100 gives 155. Looking at the last entry
    // shows that the fill reached the end of the buffer, and the guard zone behind it shows that
    // it stopped there.
    expect(ground[kBufferEntries - 1] == static_cast<uint16_t>(255 - level), "the ground line");
    checkAfterCall(buffers);
}

// ---------------------------------------------------------------- SDK

void Soak::sdkForwarding() {
    // Covers the sd calls next to their dso counterparts: both searches must agree on presence,
    // and a filter set through the SDK must reach the unit like one set by dsoSetFilt.
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    expectResult(sdSearchDevice(unit), plugged(unit) ? 1 : 0);
    expectResult(dsoSearchDevice(unit), plugged(unit) ? 1 : 0);
    uint16_t *levels = buffers.output<uint16_t>(inst::kLevelEntries, 0xBEEF);
    const uint16_t got = sdGetChannelLevel(unit, levels, inst::kLevelEntries);
    if (!plugged(unit)) {
        expectResult(got, 0);
        expect(buffers.unchanged(levels), "sdGetChannelLevel wrote for an absent unit");
    } else if (healthy(unit)) {
        expectResult(got, 1);
    }
    // The three filters are 0 or 1 here, so they can be shifted together below without masking.
    // The values 1, 0, 1 make filter bits 5.
    const TriggerSettings trigger{static_cast<uint16_t>(below(2)), static_cast<uint16_t>(below(2)),
                                  static_cast<uint16_t>(below(2)), 0, 0};
    expectResult(sdSetFilt(unit, buffers.input(trigger)), plugged(unit) ? 1 : 0);
    if (healthy(unit))
        models_[unit].filterBits =
            trigger.ch1Filter | trigger.ch2Filter << 1 | trigger.triggerFilter << 2;
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

void Soak::acquisitionStep() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    CaptureSetup setup = anySetup(10);
    // Set before the record is copied into the guarded buffer, so that the comparison with setup
    // after the call holds.
    setup.alternateTrigger = 0;
    CaptureSetup *record = buffers.output(setup);
    const TriggerSettings trigger{0, 0, 0, static_cast<uint16_t>(below(3)), 0};
    const auto levels = levelTable();
    const uint16_t result =
        sdGetData(unit, below(9), below(9), buffers.output<uint16_t>(kBufferEntries, 0),
                  buffers.output<uint16_t>(kBufferEntries, 0), record, buffers.input(trigger),
                  buffers.input(anyPositions()), buffers.input(levels), below(2));
    // Even on a healthy unit the result is only known to be 0 or 1, as it depends on how far the
    // capture has got.
    expect(result <= 1, "sdGetData gave " + std::to_string(result));
    expect(std::memcmp(record, &setup, sizeof setup) == 0, "sdGetData changed the setup");
    // One step may send settings of its own, which the model doesn't follow.
    untracked(unit);
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

void Soak::rollStep() {
    const uint32_t unit = currentUnit_ = anyUnit();
    Guarded buffers;
    CaptureSetup setup = anySetup(10);
    CaptureSetup *record = buffers.output(setup);
    // At least 1, and the timing values are set relative to it. The call must give 1 whatever the
    // state of the unit. There is no untracked() below, so the known settings are expected to
    // survive a roll step.
    const double now = 1.0 + below(1000);
    RollTiming *timing = buffers.output(RollTiming{now, 1.0 + below(50), now - 5.0, 1.0});
    const uint16_t result = sdGetScrollData(
        unit, record, buffers.input(anyPositions()), timing, 0, 0,
        buffers.output<uint16_t>(kBufferEntries, 0), buffers.output<uint16_t>(kBufferEntries, 0),
        buffers.output<uint16_t>(inst::kRollValues, 0),
        buffers.output<uint16_t>(inst::kRollValues, 0), 0, below(2), below(2));
    expectResult(result, 1);
    expect(std::memcmp(record, &setup, sizeof setup) == 0, "sdGetScrollData changed the setup");
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

void Soak::autoset() {
    // Real units only, as the signal is planted in the simulator first. An unplugged one is still
    // a valid case and must give 1.
    const uint32_t unit = currentUnit_ = below(kUnits);
    Guarded buffers;
    ScopeSimSignal signal;
    scopesimSignalInit(&signal, below(4), 100.0 + below(100000), 0.1 + below(30) * 0.1);
    scopesimSetSignal(sim_, unit, below(2), &signal);
    const auto levels = levelTable();
    // The setup, settings and positions are outputs, as autoset may choose new ones, so unlike in
    // the acquisition steps they aren't compared afterwards.
    const uint16_t result = sdAutoset(unit, buffers.output(anySetup(10)),
                                      buffers.output(AutosetSettings{0, 0, 0, 0, 0, 0, 0, 1, 1}),
                                      buffers.input(TriggerSettings{0, 0, 0, 0, 0}),
                                      buffers.output(anyPositions()), buffers.input(levels));
    expectResult(result, 1);
    untracked(unit);
    taintedIfFaulty(unit);
    checkAfterCall(buffers);
}

// ---------------------------------------------------------------- environment

void Soak::pauses() {
    Guarded buffers;
    const uint64_t before = scopesimNow(sim_);
    const uint32_t milliseconds = below(1000);
    // The sleep runs on the simulator's clock, so the move can be checked exactly: 250 ms must be
    // 250000000 ns. No real time needs to pass.
    scopelinkSleep(milliseconds);
    const uint64_t slept = scopesimNow(sim_) - before;
    expect(slept == uint64_t{milliseconds} * 1000000u,
           "scopelinkSleep moved the clock by " + std::to_string(slept) + " ns");
    expectResult(sdGetDataSleep(buffers.input(anySetup(0))), 1);
    checkAfterCall(buffers);
}

void Soak::plugging() {
    // Unit 0 is left out here and in faults(). It therefore stays healthy for the whole run and
    // gets the strict checks on every call.
    const uint32_t unit = currentUnit_ = 1 + below(kUnits - 1);
    UnitModel &model = models_[unit];
    model.plugged = !model.plugged;
    scopesimPlug(sim_, unit, model.plugged);
    expectResult(static_cast<uint32_t>(scopesimIsPlugged(sim_, unit)), model.plugged ? 1 : 0);
    // Plugging back in is a power cycle: the settings start afresh, the
    // library's relay cache does not know it.
    model.forgetSettings();
    Guarded buffers;
    checkAfterCall(buffers);
}

// The adapter asks this about control transfers while a library call is under way. With skip 2,
// count 1 and bytes 4, the unit's first two vendor reads pass whole, the third delivers at most 4
// bytes and the rest pass again. Transfers of other units and other kinds don't use up the counts.
scope::test::Verdict Soak::cutVendorReads(const scope::test::Event &control) {
    if (!vendorCut_ || !control.isVendor() || !control.isRead() || control.unit != vendorCut_->unit)
        return scope::test::Verdict::pass();
    if (vendorCut_->skip > 0) {
        --vendorCut_->skip;
        return scope::test::Verdict::pass();
    }
    // A cut that is used up stays in place without effect, and its unit stays marked faulty until
    // faults() clears it.
    if (vendorCut_->count == 0) return scope::test::Verdict::pass();
    --vendorCut_->count;
    return scope::test::Verdict::keep(vendorCut_->bytes);
}

void Soak::faults() {
    if (chance(40)) {
        // The simulator's faults and the adapter's cut must both be gone before the flags drop, or
        // a unit held to strict checks could still fail a transfer.
        scopesimClearFaults(sim_);
        vendorCut_ = std::nullopt;
        for (UnitModel &model : models_) model.faulty = false;
        // No library call was made, so there is nothing to check, and currentUnit_ still says that
        // there is no unit.
        return;
    }
    const uint32_t unit = currentUnit_ = 1 + below(kUnits - 1);
    // Three kinds of fault, each with a delay of 0 to 29 and a length of 1 to 3 transfers, so that
    // they strike in the middle of later calls as well as at their start.
    const uint32_t kind = below(3);
    if (kind == 0)
        scopesimFailControls(sim_, unit, 0, below(30), 1 + below(3));
    else if (kind == 1)
        scopesimShortReads(sim_, unit, below(30), 1 + below(3), below(64));
    else
        vendorCut_ = VendorCut{unit, below(30), 1 + below(3), below(8)};
    // The model is emptied at once, because some actions don't call taintedIfFaulty(). Values from
    // before the fault could otherwise be compared after the flag is cleared.
    models_[unit].faulty = true;
    models_[unit].forgetEverything();
}

}  // namespace

int main(int argc, char **argv) {
    // An argument without leading digits is read as 0, which makes no calls at all.
    const uint64_t calls = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
    const uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
    // Taken before the Soak is built, so the total also covers creating the simulator and setting
    // up the units.
    const auto start = std::chrono::steady_clock::now();
    Soak soak(seed);
    soak.run(calls);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    soak.printBreakdown();
    std::printf("%llu calls, seed %llu: %.1f s, %.0f calls per second, %d failed checks\n",
                static_cast<unsigned long long>(soak.callsMade()),
                static_cast<unsigned long long>(seed), seconds,
                static_cast<double>(soak.callsMade()) / seconds, soak.failures());
    // A failed check of any kind decides the exit code, even when the run went on to its last
    // call.
    return soak.failures() == 0 ? 0 : 1;
}
