// The main job: one capture on the simulated instrument through scopelink's
// public API, from probing the units to reading both channels, with a short
// summary and a CSV file of the record; then the same instrument through
// scopekit's acquisition cycle and roll mode.
//
// scopelink is driven directly here, so the demo applies the conventions that
// scopekit otherwise applies for it: record length 0 for the short record
// (non-zero for the long one), calibration bytes of 255 ("unwritten") passed
// on as 0, and the level table assembled from byte pairs, high byte first.
#include <array>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "demo_options.h"
#include "demo_sdk.h"
#include "record_summary.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

namespace {

constexpr uint32_t kUnits = 4;
constexpr int kMaxPolls = 20;
constexpr int kForceAfterPolls = 5;

const char *kSourceNames[] = {"CH1", "CH2", "source 2", "external", "external"};

struct Found {
    uint32_t count = 0;
    std::optional<uint32_t> first;
};

Found probeUnits() {
    Found found;
    for (uint32_t unit = 0; unit < kUnits; ++unit) {
        if (dsoSearchDevice(unit) != 1) continue;
        ++found.count;
        if (!found.first) found.first = unit;
    }
    return found;
}

std::array<uint16_t, demo::kLevelEntries> readLevelTable(uint32_t unit) {
    std::array<uint16_t, 2 * demo::kLevelEntries> bytes{};
    dsoGetChannelLevel(unit, bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::array<uint16_t, demo::kLevelEntries> levels{};
    for (uint32_t i = 0; i < demo::kLevelEntries; ++i) {
        levels[i] = static_cast<uint16_t>(bytes[2 * i] * 256 + bytes[2 * i + 1]);
    }
    return levels;
}

uint16_t calibrationValue(uint16_t byte) { return byte == 255 ? 0 : byte; }

struct Capture {
    bool complete = false;
    bool forced = false;
    int polls = 0;
    uint32_t address = 0;
};

// Start, enable the trigger, and poll as auto sweep does: force the trigger
// when a few polls found none.
Capture runCapture(uint32_t unit) {
    Capture capture;
    dsoCaptureStart(unit);
    dsoTriggerEnabled(unit);
    while (capture.polls < kMaxPolls) {
        const uint16_t state = dsoGetCaptureState(unit, &capture.address);
        ++capture.polls;
        if (state >= 2) {
            capture.complete = true;
            break;
        }
        if (state == 0 && capture.polls >= kForceAfterPolls) {
            dsoForceTrigger(unit);
            capture.forced = true;
        }
    }
    return capture;
}

std::string describeRate(std::optional<double> rate) {
    if (!rate) return "slow";
    char text[32];
    std::snprintf(text, sizeof text, "%g MS/s", *rate / 1e6);
    return text;
}

void printChannel(const char *name, const demo::ChannelSummary &summary) {
    std::printf("%s: peak-to-peak %.2f V, ", name, summary.peakToPeak);
    if (summary.frequency) {
        std::printf("frequency %.1f Hz", *summary.frequency);
    } else {
        std::printf("frequency -");
    }
    std::printf("%s\n", summary.clipped ? " (clipped)" : "");
}

void printLog(const ScopeSim *sim) {
    std::printf("traffic log:\n");
    std::vector<char> line(256);
    for (uint32_t i = 0; i < scopesimLogSize(sim); ++i) {
        scopesimLogLine(sim, i, line.data(), static_cast<uint32_t>(line.size()));
        std::printf("  %s\n", line.data());
    }
}

int run(const demo::Options &o, ScopeSim *sim) {
    // Probe the units and read the identity and calibration records.
    const Found found = probeUnits();
    const std::optional<uint32_t> chosen = o.unit ? o.unit : found.first;
    if (!chosen || dsoSearchDevice(*chosen) != 1) {
        std::fprintf(stderr, "scope_demo: no unit found\n");
        return 1;
    }
    const uint32_t unit = *chosen;
    const uint32_t version = dsoGetFPGAVersion(unit);
    const auto levels = readLevelTable(unit);
    uint16_t cal1 = 255, cal2 = 255;
    dsoGetCalData(unit, &cal1, &cal2);
    std::printf("unit %u of %u found: FPGA version %u, gains %.4f %.4f\n", unit, found.count,
                version, levels[40] * 0.0001, levels[41] * 0.0001);

    // Program the front end, the timebase and the trigger.
    const ChannelPositions positions{
        o.ch1Position, o.ch2Position,
        o.triggerLevel.value_or(o.ch1Position), o.triggerLevel.value_or(o.ch2Position),
        o.triggerLevel.value_or(127)};
    const CaptureSetup setup{o.triggerSource, o.channelMode, o.timebase, o.triggerPosition,
                             static_cast<uint16_t>(o.longRecord ? 3 : 0), 0};
    InitLevelRange(unit);
    dsoSetVoltageAndCoupling(unit, o.ch1Volt, o.ch2Volt, demo::couplingCode(o.ch1Ac),
                             demo::couplingCode(o.ch2Ac), o.triggerSource);
    dsoSetFilt(unit, 0, 0, 0);
    dsoSetOffset(unit, &positions, o.ch1Volt, o.ch2Volt, o.triggerSource, levels.data());
    dsoSetTriggerAndSampleRateNew(unit, o.slope, &setup, 0, 0, 0, 0, 2);

    const std::optional<double> rate = demo::sampleRate(o.timebase, o.channelMode);
    std::printf("settings: CH1 %g V/div %s, CH2 %g V/div %s, timebase %u (%s), trigger %s %s "
                "at %u%%, %s record\n",
                demo::voltsPerDivision(o.ch1Volt), o.ch1Ac ? "AC" : "DC",
                demo::voltsPerDivision(o.ch2Volt), o.ch2Ac ? "AC" : "DC", o.timebase,
                describeRate(rate).c_str(),
                kSourceNames[o.triggerSource], o.slope ? "falling" : "rising",
                o.triggerPosition, o.longRecord ? "long" : "short");

    // Capture and read both channels.
    const Capture capture = runCapture(unit);
    if (!capture.complete) {
        std::fprintf(stderr, "scope_demo: the capture did not complete\n");
        return 1;
    }
    std::vector<uint16_t> ch1(demo::recordSamples(o)), ch2(demo::recordSamples(o));
    if (dsoGetChannelData(unit, ch1.data(), ch2.data(), &setup, &positions, capture.address,
                          calibrationValue(cal1), calibrationValue(cal2)) != 1) {
        std::fprintf(stderr, "scope_demo: reading the record failed\n");
        return 1;
    }
    std::printf("capture: %s after %d poll(s), trigger address %04X\n",
                capture.forced ? "forced" : "triggered", capture.polls, capture.address);

    // Summary and CSV. Slow timebases read 256 samples; one channel alone
    // at the fast timebases fills only its own buffer.
    const std::size_t used = demo::samplesRead(o);
    const bool fastOneChannel = o.timebase <= 10 && o.channelMode != 2;
    const bool has1 = !fastOneChannel || o.channelMode == 0;
    const bool has2 = !fastOneChannel || o.channelMode != 0;
    const std::span<const uint16_t> samples1 = has1 ? std::span(ch1).first(used) : std::span<const uint16_t>{};
    const std::span<const uint16_t> samples2 = has2 ? std::span(ch2).first(used) : std::span<const uint16_t>{};
    const double perDivision1 = demo::voltsPerDivision(o.ch1Volt);
    const double perDivision2 = demo::voltsPerDivision(o.ch2Volt);
    if (has1) printChannel("CH1", demo::summarize(samples1, o.ch1Position, perDivision1, rate));
    if (has2) printChannel("CH2", demo::summarize(samples2, o.ch2Position, perDivision2, rate));

    const bool written = demo::writeCsv(
        o.csvPath, {samples1, o.ch1Position, perDivision1}, {samples2, o.ch2Position, perDivision2},
        rate, demo::triggerIndex(o.triggerPosition, static_cast<uint32_t>(used)));
    if (!written) {
        std::fprintf(stderr, "scope_demo: cannot write %s\n", o.csvPath.c_str());
        return 1;
    }
    std::printf("wrote %zu samples per channel to %s\n", used, o.csvPath.c_str());
    if (!demo::runSdkCycle(unit, o, sim)) return 1;
    if (o.printLog) printLog(sim);
    return 0;
}

}  // namespace

int main(int argc, char **argv) {
    demo::Options options = demo::defaultOptions();
    bool help = false;
    const std::string error = demo::parseOptions(argc, argv, options, help);
    if (help) {
        demo::printUsage(argv[0]);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "scope_demo: %s (try --help)\n", error.c_str());
        return 2;
    }

    // The simulated instrument: unit 0 plugged in, the two signals on its inputs.
    ScopeSim *sim = scopesimCreate();
    scopesimSetSignal(sim, 0, 0, &options.ch1);
    scopesimSetSignal(sim, 0, 1, &options.ch2);
    scopesimSetExternalSignal(sim, 0, &options.ch1);
    scopesimSetHighSpeed(sim, 0, options.fullSpeed ? 0 : 1);
    scopelinkSetDriver(scopesimDriver(sim));

    const int status = run(options, sim);

    scopelinkSetDriver(nullptr);
    scopesimDestroy(sim);
    return status;
}
