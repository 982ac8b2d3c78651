// The simulator's C API with arbitrary values (non-finite, huge, negative
// numbers, units and channels out of range, null pointers), mixed with
// export calls of both libraries that run against the simulator. After every
// export call the simulator must hold no open handle.

#include <algorithm>
#include <array>
#include <string_view>

#include "exports/export_table.h"
#include "fuzz/support/export_calls.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/guarded_buffer.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

namespace scope::fuzz {
namespace {

// The simulator under test, attached as scopelink's driver; the calls that
// destroy or create one replace it.
class SimulatorUnderTest {
public:
    // From here to the destructor scopelink has this simulator's table, apart from the short gap
    // inside replace().
    SimulatorUnderTest() { create(); }
    ~SimulatorUnderTest() { destroy(); }
    SimulatorUnderTest(const SimulatorUnderTest &) = delete;
    SimulatorUnderTest &operator=(const SimulatorUnderTest &) = delete;

    // The pointer is good only until the next replace(), so callers fetch it for each call and do
    // not keep it.
    ScopeSim *get() const { return sim_; }
    const ScopeDriver *driver() const { return scopesimDriver(sim_); }
    // Runs both entry points in the one order that leaves a live simulator behind. Pointers and
    // driver tables obtained earlier belong to the destroyed one afterwards.
    void replace() {
        destroy();
        create();
    }

private:
    void create() {
        sim_ = scopesimCreate();
        // Checked before the pointer is used for the driver table, so a failed creation is
        // reported under its own name.
        if (!sim_) fail("scopesimCreate gave nothing", "scopesimCreate");
        scopelinkSetDriver(scopesimDriver(sim_));
    }
    void destroy() {
        // The driver is taken away first: scopelink must not be left with the table of a simulator
        // that is already gone.
        scopelinkSetDriver(nullptr);
        scopesimDestroy(sim_);
        sim_ = nullptr;
    }
    ScopeSim *sim_ = nullptr;
};

// Lives through the whole run. It refers to the owner and not to the ScopeSim itself, so a
// recreate in the middle of the run leaves nothing stale in it.
struct SimContext {
    FuzzInput &in;
    SimulatorUnderTest &simulator;
    // Now and then a null simulator.
    ScopeSim *sim() { return in.below(32) == 0 ? nullptr : simulator.get(); }
    // Half of the units are in range, so that enough calls get past the range check to the code
    // behind it.
    uint32_t unit() { return in.flag() ? in.below(SCOPESIM_UNIT_COUNT) : in.slot(); }
};

// One row of the table below: the export's name, compared at compile time, and the function that
// draws its arguments and calls it.
struct SimCall {
    std::string_view name;
    void (*call)(SimContext &);
};

// The raw variant: the numbers go in as drawn, and half of the waveforms are arbitrary slot
// values.
void fillSignal(FuzzInput &input, ScopeSimSignal &signal) {
    signal.waveform = input.flag() ? input.below(SCOPESIM_NOISE + 1) : input.slot();
    signal.frequency = input.real();
    signal.amplitude = input.real();
    signal.offset = input.real();
    signal.phase = input.real();
    signal.noise = input.real();
    signal.seed = input.u32();
}

// A signal the setters take, more often than random values would give one.
void fillPlausibleSignal(FuzzInput &input, ScopeSimSignal &signal) {
    const uint32_t waveform = input.below(SCOPESIM_NOISE + 1);
    // Gives 1000 to 256000 in steps of 1000; byte 9 makes 10000. The amplitude in the next line
    // runs from 0.01 to 2.56.
    const double frequency = 1e3 * (1 + input.byte());
    // The initialiser runs before the three assignments below, so the offset, noise and seed set
    // there are the ones that stand.
    scopesimSignalInit(&signal, waveform, frequency, 0.01 * (1 + input.byte()));
    // The signed byte gives -12.8 to 12.7, and the noise below 0 to 0.255. Half the time they are
    // plain zero, independently of each other.
    signal.offset = input.flag() ? 0.0 : 0.1 * static_cast<int8_t>(input.byte());
    signal.noise = input.flag() ? 0.0 : 0.001 * input.byte();
    signal.seed = input.u32();
}

// Shared by both signal setters. The signal is drawn first, then simulator and unit, and a channel
// only for the setter that takes one.
void setSignal(SimContext &c, bool external) {
    GuardedBuffer<ScopeSimSignal> signal(1, "scopesim signal");
    if (c.in.flag()) {
        fillPlausibleSignal(c.in, *signal.data());
    } else {
        fillSignal(c.in, *signal.data());
    }
    // Simulator and unit are drawn in statements of their own, here and in the calls below. As
    // arguments of one call they could be evaluated in either order, and a saved input would then
    // not replay the same call everywhere.
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    if (external) {
        scopesimSetExternalSignal(sim, unit, orNull(c.in, signal));
    } else {
        // 0 or 1 half the time, otherwise any slot value.
        const uint32_t channel = c.in.flag() ? c.in.below(2) : c.in.slot();
        scopesimSetSignal(sim, unit, channel, orNull(c.in, signal));
    }
}

// Stands for scopesimCreate and scopesimDestroy alike, since replace() calls both; destroying
// alone would leave the rest of the run without a simulator.
void recreate(SimContext &c) { c.simulator.replace(); }

void plug(SimContext &c) {
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    // The cast lets large slot values arrive as negative numbers.
    scopesimPlug(sim, unit, static_cast<int>(c.in.slot()));
}

void isPlugged(SimContext &c) {
    ScopeSim *sim = c.sim();
    scopesimIsPlugged(sim, c.unit());
}

void setHighSpeed(SimContext &c) {
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimSetHighSpeed(sim, unit, static_cast<int>(c.in.slot()));
}

void setFpgaVersion(SimContext &c) {
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    const uint8_t first = c.in.byte();
    scopesimSetFpgaVersion(sim, unit, first, c.in.byte());
}

void setCalTrigState(SimContext &c) {
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimSetCalTrigState(sim, unit, c.in.byte());
}

void setDeviceAddress(SimContext &c) {
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimSetDeviceAddress(sim, unit, c.in.byte());
}

// The buffer holds exactly the one byte the call may write.
void getDeviceAddress(SimContext &c) {
    GuardedBuffer<uint8_t> address(1, "scopesimGetDeviceAddress address");
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimGetDeviceAddress(sim, unit, orNull(c.in, address));
}

void setCalData(SimContext &c) {
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    const uint8_t first = c.in.byte();
    scopesimSetCalData(sim, unit, first, c.in.byte());
}

void getCalData(SimContext &c) {
    GuardedBuffer<uint8_t> first(1, "scopesimGetCalData first");
    GuardedBuffer<uint8_t> second(1, "scopesimGetCalData second");
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    // Both pointers take their own decision from the input, so either, both or neither can be
    // null; the first is drawn ahead to keep the order fixed.
    uint8_t *firstPointer = orNull(c.in, first);
    scopesimGetCalData(sim, unit, firstPointer, orNull(c.in, second));
}

void setLevelTable(SimContext &c) {
    GuardedBuffer<uint16_t> entries(SCOPESIM_LEVEL_ENTRIES, "scopesimSetLevelTable entries");
    fillSamples(c.in, entries.span());
    // The samples are drawn in either case. With the flag set the factory table replaces them, so
    // that the setter also sees a table the simulator itself produced.
    if (c.in.flag()) scopesimFactoryLevelTable(entries.data());
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimSetLevelTable(sim, unit, orNull(c.in, entries));
}

void getLevelTable(SimContext &c) {
    GuardedBuffer<uint16_t> entries(SCOPESIM_LEVEL_ENTRIES, "scopesimGetLevelTable entries");
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimGetLevelTable(sim, unit, orNull(c.in, entries));
}

void factoryLevelTable(SimContext &c) {
    GuardedBuffer<uint16_t> entries(SCOPESIM_LEVEL_ENTRIES, "scopesimFactoryLevelTable entries");
    // Takes no simulator, so only the pointer varies.
    scopesimFactoryLevelTable(orNull(c.in, entries));
}

// The flash calls take exactly SCOPESIM_FLASH_SIZE; other sizes come with a
// buffer of that many bytes (at most the image's) and must be refused.
uint32_t flashSize(FuzzInput &input) { return input.flag() ? SCOPESIM_FLASH_SIZE : input.slot(); }

void setFlash(SimContext &c) {
    const uint32_t size = flashSize(c.in);
    // The buffer is capped while the call is still told the full size. Without the cap a 32-bit
    // slot value could ask for up to 4 GiB.
    GuardedBuffer<uint8_t> image(std::min<uint32_t>(size, SCOPESIM_FLASH_SIZE),
                                 "scopesimSetFlash image");
    // One input byte fills the whole image; reading it byte by byte would use up the input in a
    // single call.
    std::fill_n(image.data(), image.size(), c.in.byte());
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimSetFlash(sim, unit, orNull(c.in, image), size);
}

void getFlash(SimContext &c) {
    const uint32_t size = flashSize(c.in);
    GuardedBuffer<uint8_t> image(std::min<uint32_t>(size, SCOPESIM_FLASH_SIZE),
                                 "scopesimGetFlash image");
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimGetFlash(sim, unit, orNull(c.in, image), size);
}

void signalInit(SimContext &c) {
    GuardedBuffer<ScopeSimSignal> signal(1, "scopesimSignalInit signal");
    const uint32_t waveform = c.in.slot();
    const double frequency = c.in.real();
    const double amplitude = c.in.real();
    // Waveform, frequency and amplitude are passed as drawn, so out-of-range and non-finite values
    // reach the initialiser itself, not just the setters.
    scopesimSignalInit(orNull(c.in, signal), waveform, frequency, amplitude);
}

void setChannelSignal(SimContext &c) { setSignal(c, false); }
void setExternalSignal(SimContext &c) { setSignal(c, true); }

void now(SimContext &c) { scopesimNow(c.sim()); }

void failControls(SimContext &c) {
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    constexpr std::array<uint32_t, 4> kCodes{0, SCOPE_IOCTL_VENDOR_REQUEST, SCOPE_IOCTL_BULK_WRITE,
                                             SCOPE_IOCTL_BULK_READ};
    // Half the time one of the three driver control codes or 0, so that the injected fault can
    // meet a transfer that really happens.
    const uint32_t code = c.in.flag() ? kCodes[c.in.below(kCodes.size())] : c.in.slot();
    const uint32_t skip = c.in.slot();
    scopesimFailControls(sim, unit, code, skip, c.in.slot());
}

void shortReads(SimContext &c) {
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    const uint32_t skip = c.in.slot();
    const uint32_t count = c.in.slot();
    scopesimShortReads(sim, unit, skip, count, c.in.slot());
}

void clearFaults(SimContext &c) { scopesimClearFaults(c.sim()); }

void getStatus(SimContext &c) {
    GuardedBuffer<ScopeSimStatus> status(1, "scopesimGetStatus status");
    ScopeSim *sim = c.sim();
    const uint32_t unit = c.unit();
    scopesimGetStatus(sim, unit, orNull(c.in, status));
}

void openHandles(SimContext &c) { scopesimOpenHandles(c.sim()); }
void logSize(SimContext &c) { scopesimLogSize(c.sim()); }

void logLine(SimContext &c) {
    // Small sizes, 0 included, are the likelier ones to cut a line short; the others stay below
    // 65536 to keep the buffer modest. Null can come with a size other than zero.
    const uint32_t size = c.in.flag() ? c.in.below(300) : c.in.slot() % 0x10000u;
    GuardedBuffer<char> line(size, "scopesimLogLine buffer");
    ScopeSim *sim = c.sim();
    const uint32_t index = c.in.flag() ? c.in.below(8) : c.in.slot();
    scopesimLogLine(sim, index, orNull(c.in, line), size);
}

void logClear(SimContext &c) { scopesimLogClear(c.sim()); }
void logSetCapacity(SimContext &c) {
    ScopeSim *sim = c.sim();
    // Half of the capacities are 0 to 3, quickly filled by the calls that follow; the others stay
    // below 20000, which bounds the log's growth.
    scopesimLogSetCapacity(sim, c.in.flag() ? c.in.below(4) : c.in.slot() % 20000u);
}

// scopesimDriver of any simulator, null included, then back to the one under test.
void driver(SimContext &c) {
    // c.sim() can be null here. A table that comes back is attached for a moment, and the last
    // line attaches the current simulator's again on either path, since the exports run later need
    // it.
    const ScopeDriver *table = scopesimDriver(c.sim());
    if (table) scopelinkSetDriver(table);
    scopelinkSetDriver(c.simulator.driver());
}

// Picked by operation byte modulo the 30 rows: byte 33 gives row 3, scopesimPlug. Adding or moving
// a row changes what saved inputs do.
constexpr std::array kSimCalls{
    SimCall{"scopesimCreate", recreate},
    SimCall{"scopesimDestroy", recreate},
    SimCall{"scopesimDriver", driver},
    SimCall{"scopesimPlug", plug},
    SimCall{"scopesimIsPlugged", isPlugged},
    SimCall{"scopesimSetHighSpeed", setHighSpeed},
    SimCall{"scopesimSetFpgaVersion", setFpgaVersion},
    SimCall{"scopesimSetCalTrigState", setCalTrigState},
    SimCall{"scopesimSetDeviceAddress", setDeviceAddress},
    SimCall{"scopesimGetDeviceAddress", getDeviceAddress},
    SimCall{"scopesimSetCalData", setCalData},
    SimCall{"scopesimGetCalData", getCalData},
    SimCall{"scopesimSetLevelTable", setLevelTable},
    SimCall{"scopesimGetLevelTable", getLevelTable},
    SimCall{"scopesimFactoryLevelTable", factoryLevelTable},
    SimCall{"scopesimSetFlash", setFlash},
    SimCall{"scopesimGetFlash", getFlash},
    SimCall{"scopesimSignalInit", signalInit},
    SimCall{"scopesimSetSignal", setChannelSignal},
    SimCall{"scopesimSetExternalSignal", setExternalSignal},
    SimCall{"scopesimNow", now},
    SimCall{"scopesimFailControls", failControls},
    SimCall{"scopesimShortReads", shortReads},
    SimCall{"scopesimClearFaults", clearFaults},
    SimCall{"scopesimGetStatus", getStatus},
    SimCall{"scopesimOpenHandles", openHandles},
    SimCall{"scopesimLogSize", logSize},
    SimCall{"scopesimLogLine", logLine},
    SimCall{"scopesimLogClear", logClear},
    SimCall{"scopesimLogSetCapacity", logSetCapacity},
};

// Usable in static_assert because the table is constexpr; names are compared by content.
constexpr bool hasSimCall(std::string_view name) {
    return std::any_of(kSimCalls.begin(), kSimCalls.end(),
                       [name](const SimCall &call) { return call.name == name; });
}

// Every built export of the simulator has its fuzz call.
#define SCOPE_FUZZ_EXPECT_SIM_CALL(library, name)                                               \
    static_assert(exports::Library::library != exports::Library::scopesim || hasSimCall(#name), \
                  "no fuzz call for " #name);
// Expands to one assertion per built export. Rows of other libraries pass by the first half of the
// condition, so only a scopesim row without an entry in kSimCalls stops the build.
SCOPE_BUILT_EXPORTS(SCOPE_FUZZ_EXPECT_SIM_CALL)
#undef SCOPE_FUZZ_EXPECT_SIM_CALL

// An operation byte below this is a simulator call, from it on an export call.
constexpr uint8_t kFirstExportOperation = 0x80;

}  // namespace
}  // namespace scope::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace scope::fuzz;
    FuzzInput in(data, size);
    // Declared before the contexts that refer to it and therefore destroyed after them.
    SimulatorUnderTest simulator;
    const ImageContext image(in);
    SimContext simContext{in, simulator};
    const auto exportCallList = exportCalls();
    for (int n = 0; n < kMaxCalls && !in.exhausted(); ++n) {
        const uint8_t operation = in.byte();
        if (operation < kFirstExportOperation) {
            kSimCalls[operation % kSimCalls.size()].call(simContext);
            continue;
        }
        // Built for each export call, because a recreate since the last one has given the
        // simulator a new driver table. It passes no fuzz driver and no open-failure flag.
        CallContext context{in, image.get(), simulator.driver()};
        // The bytes from 0x80 up cover all 62 export rows at least twice; 0x80 is 128, and 128 %
        // 62 = 4 selects dsoSetOffset.
        const ExportCall &call = exportCallList[operation % exportCallList.size()];
        call.call(context);
        // Asked of the simulator itself and not through c.sim(), which could give null.
        if (scopesimOpenHandles(simulator.get()) != 0)
            fail("device handle left open", call.name.data());
    }
    return 0;
}
