// The main job: one capture on the simulated instrument through scopelink's
// public API, from probing the units to reading both channels, with a short
// summary, a CSV file and pictures of the record; then the same instrument
// through scopekit's acquisition cycle and roll mode.
//
// scopelink is driven directly here, so the demo applies the conventions that
// scopekit otherwise applies for it: record length 0 for the short record
// (non-zero for the long one), calibration bytes of 255 ("unwritten") passed
// on as 0, and the level table assembled from byte pairs, high byte first.
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "apps/demo/demo_features.h"
#include "apps/demo/demo_sdk.h"
#include "apps/screen/autoset.h"
#include "apps/screen/options.h"
#include "apps/screen/pictures.h"
#include "apps/screen/probe.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/screen.h"
#include "apps/screen/screen_time.h"
#include "apps/screen/sim_signals.h"
#include "apps/screen/spectrum.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

namespace {

// Bound on the polls of one capture. A unit that never reports a state of 2 or more is given up on
// after 20 calls, so runCapture can't hang.
constexpr int kMaxPolls = 20;
// Forcing begins with this poll, not after it: five polls in a row that return state 0 cause the
// first force at the end of the fifth. It must stay below kMaxPolls, or no poll would be left to
// see the forced trigger complete.
constexpr int kForceAfterPolls = 5;

// Result of the scan: how many units answered, and the lowest index among them. An empty first
// means that none did, which run turns into an error unless a unit was requested and answers.
struct Found {
    uint32_t count = 0;
    std::optional<uint32_t> first;
};

// Scans the unit numbers upwards, so first ends up as the lowest unit that answers. A return of 1
// from dsoSearchDevice counts as present, and any other value skips the unit.
Found probeUnits() {
    Found found;
    for (uint32_t unit = 0; unit < SCOPE_UNIT_COUNT; ++unit) {
        if (dsoSearchDevice(unit) != 1) continue;
        ++found.count;
        if (!found.first) found.first = unit;
    }
    return found;
}

// Reads the raw table and joins its bytes into 16-bit levels. The raw array has a whole uint16_t
// for each byte, hence twice as many elements as levels. It starts zeroed, so an entry the call
// leaves untouched becomes level 0.
std::array<uint16_t, SCOPE_LEVEL_ENTRIES> readLevelTable(uint32_t unit) {
    std::array<uint16_t, 2 * SCOPE_LEVEL_ENTRIES> bytes{};
    dsoGetChannelLevel(unit, bytes.data(), static_cast<uint32_t>(bytes.size()));
    std::array<uint16_t, SCOPE_LEVEL_ENTRIES> levels{};
    for (uint32_t i = 0; i < SCOPE_LEVEL_ENTRIES; ++i) {
        // Elements 2i and 2i + 1 make level i. With 39 and 16 the level is 39 * 256 + 16 = 10000.
        // The largest pair, 255 and 255, gives 65535, which still fits.
        levels[i] = static_cast<uint16_t>(bytes[2 * i] * 256 + bytes[2 * i + 1]);
    }
    return levels;
}

// Values other than 255 pass through unchanged. As run initialises both calibration values to 255,
// one that dsoGetCalData did not fill in also reaches the read as 0.
uint16_t calibrationValue(uint16_t byte) { return byte == 255 ? 0 : byte; }

// Outcome of one run of the polling loop. The address is whatever the last poll stored, so callers
// check complete before they use it; polls and forced feed the status line.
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
    // Runs until a state of 2 or more, or until the polls are used up. In the second case complete
    // stays false and the caller decides what to do.
    while (capture.polls < kMaxPolls) {
        const uint16_t state = dsoGetCaptureState(unit, &capture.address);
        // Counted before the tests below, so the poll that finds the capture complete is included
        // and the first poll is number 1.
        ++capture.polls;
        if (state >= 2) {
            capture.complete = true;
            break;
        }
        // State 1 neither ends the loop nor forces anything. State 0 forces again on each poll
        // from the fifth on, so if the first force has no effect, the sixth poll repeats it. The
        // forced flag then stays set, even when a later poll completes the capture.
        if (state == 0 && capture.polls >= kForceAfterPolls) {
            dsoForceTrigger(unit);
            capture.forced = true;
        }
    }
    return capture;
}

// The instrument's table has the rate of timebases 0 to 24; the host is not
// told the slow ones, so there the demo asks the simulator what it samples at.
demo::SampleRate recordRate(const demo::Options &o, const ScopeSim *sim, uint32_t unit) {
    return demo::captureRate(o, sim, unit);
}

std::string describeRate(const demo::SampleRate &rate) {
    if (!rate.perSecond) return "sample rate unknown";
    const std::string text = demo::formatRate(*rate.perSecond);
    // The origin of the rate is told to the reader because a real host could not have known this
    // one. A rate without that flag is printed bare.
    return rate.fromSimulator ? text + " as the simulator reports; the host is not told slow rates"
                              : text;
}

void printIdentity(uint32_t unit, uint32_t units, uint32_t version,
                   const std::array<uint16_t, SCOPE_LEVEL_ENTRIES> &levels,
                   const demo::Options &o) {
    // Indexed by channel number, so the order here must be CH1, then CH2. It picks each channel's
    // gain out of the level table, where the gains sit among the other levels.
    constexpr uint32_t kGainEntries[] = {SCOPE_CH1_GAIN_ENTRY, SCOPE_CH2_GAIN_ENTRY};
    std::printf("unit %u of %u found: FPGA version %u, gain", unit, units, version);
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        // Channels left out of the capture get no gain in the line. This follows the options as
        // given, because the line is printed before autoset has had its say.
        if (!demo::digitised(o, channel)) continue;
        std::printf(" %s %.4f", demo::kChannelNames[channel],
                    levels[kGainEntries[channel]] * SCOPE_GAIN_UNIT);
    }
    std::printf("\n");
}

// Prints one line from the options that are about to be captured with, autoset's choices included.
// Each digitised channel adds a piece that ends in a comma and a space, so the timebase can follow
// directly whether one channel or two came before it.
void printSettings(const demo::Options &o, const demo::SampleRate &rate) {
    std::printf("settings: ");
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!demo::digitised(o, channel)) continue;
        const bool ac = channel == 0 ? o.ch1Ac : o.ch2Ac;
        const demo::ChannelScale scale = demo::channelScale(o, channel);
        const std::string probe = demo::probeLabel(scale.probe);
        // The string built for the probe text is a temporary that lives until the end of this
        // printf statement. Storing its c_str() in a variable first would leave a dangling
        // pointer.
        std::printf("%s %g V/div %s%s, ", demo::kChannelNames[channel], scale.voltsPerDivision(),
                    ac ? "AC" : "DC", probe.empty() ? "" : (" probe " + probe).c_str());
    }
    std::printf("timebase %u (%s, %s), trigger %s %s at %u%%, %s record\n", o.timebase,
                describeRate(rate).c_str(),
                demo::timePerDivisionText(demo::screenTime(o, rate)).c_str(),
                demo::kTriggerSourceNames[o.triggerSource], o.slope ? "falling" : "rising",
                o.triggerPosition, o.longRecord ? "long" : "short");
}

// A signal at or above half the sample rate shows in the record as an alias
// of itself (or as a flat line when its frequency is a multiple of the rate).
void printAliasWarnings(const demo::Options &o, const demo::SampleRate &rate) {
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        const ScopeSimSignal &signal = demo::signalOf(o, channel);
        // The rate is dereferenced below without another test, so this relies on aliases being
        // false when no rate is known. Keep that in mind before changing the condition.
        if (!demo::digitised(o, channel) || !demo::aliases(signal, rate.perSecond)) continue;
        std::printf(
            "warning: %s's %g Hz %s is at or above half the sample rate of %s: the record "
            "aliases, so its figures do not describe the signal\n",
            demo::kChannelNames[channel], signal.frequency, demo::waveformName(signal.waveform),
            demo::formatRate(*rate.perSecond).c_str());
    }
}

void printLog(const ScopeSim *sim) {
    std::printf("traffic log:\n");
    // One buffer serves the whole log; its size goes along with each call so that the simulator
    // knows how much room a line has.
    std::vector<char> line(256);
    for (uint32_t i = 0; i < scopesimLogSize(sim); ++i) {
        scopesimLogLine(sim, i, line.data(), static_cast<uint32_t>(line.size()));
        std::printf("  %s\n", line.data());
    }
}

void addSpectrum(demo::PictureContent &content, const demo::Options &o,
                 std::span<const uint16_t> ch1, const demo::SampleRate &rate,
                 std::optional<double> ch1Frequency) {
    // The outcome carries either a spectrum or the reason there is none. Both are handed on, so
    // the pictures can be made in either case.
    demo::SpectrumOutcome outcome = demo::ch1Spectrum(o, ch1, rate, ch1Frequency);
    if (outcome.spectrum) {
        std::printf("%s\n", demo::describeSpectrum(*outcome.spectrum).c_str());
        content.spectrumSettings =
            demo::spectrumSettingsLines(*outcome.spectrum, demo::voltsPerDivision(o.ch1Volt));
    }
    // The move comes last because the description and the settings lines above still read the
    // spectrum from outcome.
    content.spectrum = std::move(outcome.spectrum);
    content.spectrumAbsent = std::move(outcome.absent);
}

// Autoset on the simulated signals, and the options with what it chose.
demo::Options autosetOptions(uint32_t unit, const demo::Options &given,
                             const std::array<uint16_t, SCOPE_LEVEL_ENTRIES> &levels) {
    // Autoset works on the unit itself and needs the level table, so the table must have been read
    // before. The given options are left as they are: the merged copy is returned, and run uses
    // that copy for everything after this point.
    const demo::AutosetResult result = demo::runAutoset(unit, given, levels);
    const demo::Options chosen = demo::withAutoset(given, result);
    std::printf("%s\n%s\n", demo::describeAutoset(given, result).c_str(),
                demo::describeAutosetCapture(chosen, result).c_str());
    return chosen;
}

// The .npz file and the setup used, when asked for.
bool writeFeatureFiles(const demo::Options &o, const demo::ExportInfo &exported,
                       const std::array<demo::CsvChannel, SCOPE_CHANNEL_COUNT> &columns,
                       uint32_t triggerAt) {
    // Both names are joined to the output folder. With std::filesystem, an absolute name on the
    // right replaces the folder, so "/tmp/a.npz" is written exactly there.
    const std::filesystem::path out(o.outDir);
    std::string error;
    if (!o.npzPath.empty()) {
        error = demo::writeCaptureNpz(out / o.npzPath, exported, columns[0], columns[1], triggerAt);
        if (error.empty()) std::printf("wrote %s\n", (out / o.npzPath).c_str());
    }
    // An empty error string means success so far. A failed .npz therefore skips the setup file,
    // and just one message is printed below.
    if (error.empty() && !o.saveSetupPath.empty()) {
        error = demo::saveSetup(out / o.saveSetupPath, exported.setup);
        if (error.empty()) std::printf("wrote the setup to %s\n", (out / o.saveSetupPath).c_str());
    }
    if (!error.empty()) std::fprintf(stderr, "scope_demo: %s\n", error.c_str());
    return error.empty();
}

// Carries out the whole job in order: find a unit, read its tables, optionally autoset, program,
// capture, read, summarise, write files and pictures, then go through scopekit. It returns 0 when
// all of that worked and 1 at the first failure, after a message. The scopelink calls need the
// driver that main sets before calling this.
int run(const demo::Options &given, ScopeSim *sim) {
    // Probe the units and read the identity and calibration records.
    const Found found = probeUnits();
    // A requested unit wins over the first one found, even if the scan did not see it.
    const std::optional<uint32_t> chosen = given.unit ? given.unit : found.first;
    // The second search covers a requested unit that is not there: with unit 0 plugged in and unit
    // 2 requested, found.first is set but this still fails. The test for an empty choice has to
    // come first, since the search dereferences it.
    if (!chosen || dsoSearchDevice(*chosen) != 1) {
        std::fprintf(stderr, "scope_demo: no unit found\n");
        return 1;
    }
    const uint32_t unit = *chosen;
    const uint32_t version = dsoGetFPGAVersion(unit);
    const auto levels = readLevelTable(unit);
    // 255 is the "unwritten" mark, so calibrationValue turns these starting values into 0 if the
    // read leaves them alone.
    uint16_t cal1 = 255, cal2 = 255;
    dsoGetCalData(unit, &cal1, &cal2);
    printIdentity(unit, found.count, version, levels, given);
    // Autoset must run before the programming below, which then puts the chosen settings on the
    // unit in place of those its trials used.
    const demo::Options o = given.autoset ? autosetOptions(unit, given, levels) : given;

    // Program the front end, the timebase and the trigger.
    const ChannelPositions positions = demo::channelPositions(o);
    // The same setup and positions go to the programming calls and to every read of a record,
    // readMore's included. Changing them in between would have the samples read under settings
    // they were not captured with.
    const CaptureSetup setup{o.triggerSource,
                             o.channelMode,
                             o.timebase,
                             o.triggerPosition,
                             static_cast<uint16_t>(o.longRecord ? 3 : 0),
                             0};
    InitLevelRange(unit);
    dsoSetVoltageAndCoupling(unit, o.ch1Volt, o.ch2Volt, demo::couplingCode(o.ch1Ac),
                             demo::couplingCode(o.ch2Ac), o.triggerSource);
    dsoSetFilt(unit, 0, 0, 0);
    // Takes the level table read earlier, and the same range indexes as the voltage call above;
    // the two calls must be kept in step.
    dsoSetOffset(unit, &positions, o.ch1Volt, o.ch2Volt, o.triggerSource, levels.data());
    dsoSetTriggerAndSampleRateNew(unit, o.slope, &setup, 0, 0, 0, 0, 2);

    // Asked for after the timebase has been programmed, because on slow timebases the answer comes
    // from the simulator.
    const demo::SampleRate rate = recordRate(o, sim, unit);
    printSettings(o, rate);
    printAliasWarnings(o, rate);

    // Capture and read both channels.
    const Capture capture = runCapture(unit);
    if (!capture.complete) {
        std::fprintf(stderr, "scope_demo: the capture did not complete\n");
        return 1;
    }
    // Taken once the first capture is complete and before its data is read. With averaging on, the
    // exported time is thus that of the first capture, not of the last.
    const auto capturedAt = std::chrono::system_clock::now();
    // Sized for the full record of the chosen length. The part that the timebase really fills is
    // cut out later with samplesRead.
    std::vector<uint16_t> first1(demo::recordSamples(o)), first2(demo::recordSamples(o));
    if (dsoGetChannelData(unit, first1.data(), first2.data(), &setup, &positions, capture.address,
                          calibrationValue(cal1), calibrationValue(cal2)) != 1) {
        std::fprintf(stderr, "scope_demo: reading the record failed\n");
        return 1;
    }
    std::printf("capture: %s after %d poll(s), trigger address %04X\n",
                capture.forced ? "forced" : "triggered", capture.polls, capture.address);
    // More captures for the average and the persistence.
    const auto readMore = [&](std::vector<uint16_t> &a, std::vector<uint16_t> &b) {
        // Runs a full start, trigger and poll cycle again, with the settings still on the unit.
        // The && keeps an incomplete capture from being read, since its address would mean
        // nothing. False covers both a timeout and a failed read.
        const Capture next = runCapture(unit);
        return next.complete &&
               dsoGetChannelData(unit, a.data(), b.data(), &setup, &positions, next.address,
                                 calibrationValue(cal1), calibrationValue(cal2)) == 1;
    };
    bool allCaptured = false;
    // The first record is moved in, so first1 and first2 must not be used after this. Further
    // captures are fetched through readMore while this call runs, which is why the lambda may hold
    // references to run's locals.
    const demo::FeatureCapture features =
        demo::takeFeatureCaptures(o, std::move(first1), std::move(first2), readMore, allCaptured);
    if (!allCaptured) {
        // captures counts those that succeeded, so the failed one is the next: after 3 good
        // captures out of 8 the message says capture 4 of the 8.
        std::fprintf(stderr, "scope_demo: capture %u of the %u to average did not complete\n",
                     features.captures + 1, demo::capturesWanted(o));
        return 1;
    }
    if (const std::string status = demo::featureStatus(o, features); !status.empty())
        std::printf("%s\n", status.c_str());
    // From here on these name the record inside features: the rounded average when averaging is
    // on, otherwise the first capture. The spans made below point into it too, so features has to
    // outlive them.
    const std::vector<uint16_t> &ch1 = features.ch1, &ch2 = features.ch2;

    // Summary and CSV of the digitised channels.
    const std::size_t used = demo::samplesRead(o);
    std::array<demo::CsvChannel, SCOPE_CHANNEL_COUNT> columns{};
    std::optional<double> ch1Frequency;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        const double perDivision = demo::channelScale(o, channel).voltsPerDivision();
        const uint16_t position = demo::positionOf(o, channel);
        // Set before the digitised test, so a channel that was left out still has its position and
        // scale but an empty span of samples.
        columns[channel] = {{}, position, perDivision};
        if (!demo::digitised(o, channel)) continue;
        // first requires the record to hold at least used samples; a shorter one would be
        // undefined behaviour. It keeps the unfilled tail of the buffer out of the figures and
        // files.
        const auto samples = std::span<const uint16_t>(channel == 0 ? ch1 : ch2).first(used);
        columns[channel].samples = samples;
        const auto summary = demo::summarize(samples, position, perDivision, rate.perSecond);
        // Stays empty when CH1 is not digitised or its summary has no frequency; addSpectrum
        // receives it either way.
        if (channel == 0) ch1Frequency = summary.frequency;
        std::printf(
            "%s: %s\n", demo::kChannelNames[channel],
            demo::describe(summary, demo::aliases(demo::signalOf(o, channel), rate.perSecond))
                .c_str());
    }
    for (const std::string &line : demo::measurementLines(o, ch1, ch2, rate.perSecond, true))
        std::printf("%s\n", line.c_str());
    const std::filesystem::path csv = std::filesystem::path(o.outDir) / o.csvPath;
    const demo::ExportInfo exported = demo::exportInfo(o, rate.perSecond, capturedAt, unit);
    // An index into the used samples, not into the whole buffer. The CSV and the .npz file share
    // it, so they agree on where the trigger is.
    const uint32_t triggerAt = demo::triggerIndex(o.triggerPosition, static_cast<uint32_t>(used));
    const bool written = demo::writeCsv(csv.string(), columns[0], columns[1], rate.perSecond,
                                        triggerAt, demo::csvMetadataLines(exported));
    if (!written) {
        std::fprintf(stderr, "scope_demo: cannot write %s\n", csv.c_str());
        return 1;
    }
    if (!writeFeatureFiles(o, exported, columns, triggerAt)) return 1;
    std::error_code failed;
    // The error_code form reports failure instead of throwing, and the message then falls back on
    // the path as joined. The normal form tidies it: "/data/./out/../a.csv" prints as
    // "/data/a.csv".
    const std::filesystem::path where = std::filesystem::absolute(csv, failed).lexically_normal();
    std::printf("wrote %zu samples per channel to %s\n", used,
                failed ? csv.c_str() : where.c_str());

    // Pictures of the same record, through scopekit's display calls, and
    // CH1's spectrum through scopelink's FFT.
    demo::PictureContent content = demo::pictureContent(o, ch1, ch2, rate);
    // Overlays and spectrum both fill in content, so they have to come before writePictures.
    demo::addOverlays(content, o, features);
    addSpectrum(content, o, ch1, rate, ch1Frequency);
    if (!demo::writePictures(o, content)) return 1;
    // Done after the files and pictures are written, so a failure here gives exit status 1 but
    // leaves them on disk. The log comes later still and so includes this cycle's traffic.
    if (!demo::runSdkCycle(unit, o, rate, sim)) return 1;
    if (o.printLog) printLog(sim);
    return 0;
}

// The values after the text match its conversions by position: steps, timebase, the step time
// twice, half the step rate as the limit for a signal that rolls unaliased, and the substitute
// frequency. Rewording the text must keep that order and the types.
void printUsage(const char *program) {
    std::printf(
        "usage: %s [options]\n"
        "\n"
        "Runs a simulated instrument (unit 0; CH1 a 1 kHz sine of 1 V peak, CH2 a\n"
        "5 kHz square of 0.5 V peak) through both libraries and tells what it saw.\n"
        "\n"
        "It starts with sdAutoset (unless --no-autoset): a range for each digitised\n"
        "channel and a time index, whose trials captured at timebase = index + 1 (at\n"
        "most 19). The demo captures at that timebase of CH1 (of CH2 when CH1 is left\n"
        "out or shows no signal), triggered on that channel, at the ranges autoset\n"
        "chose; positions, coupling and the rest of the trigger stay the options'.\n"
        "--ch1-range, --ch2-range, --timebase and --trigger then need --no-autoset.\n"
        "\n"
        "scopelink, called directly: probes the units, reads the FPGA version, level\n"
        "table and calibration bytes, programs ranges, offsets, timebase and trigger,\n"
        "runs one capture (forcing the trigger after 5 fruitless polls), reads it with\n"
        "dsoGetChannelData, prints peak-to-peak and frequency of each channel, and\n"
        "the whole measurement set of what the screen shows, and writes the record\n"
        "to the CSV file.\n"
        "\n"
        "scopekit, same settings: three auto-sweep captures polled with sdGetData,\n"
        "each summarised likewise; then roll mode with sdGetScrollData, %d steps at\n"
        "timebase %u with one sample per channel per step. Each step polls the capture\n"
        "state, which moves the simulator's clock by %g s, so a step takes %g s there\n"
        "and only signals below %g Hz roll as they are; a faster one rolls the same\n"
        "waveform at %g Hz instead, and the demo says so.\n"
        "\n"
        "The frequency comes from the rising and falling crossings of a channel's\n"
        "middle level, with a hysteresis from its own swing; \"no stable period\"\n"
        "when the crossings give none good to 0.2 %%. A signal at or above half the\n"
        "sample rate aliases: the demo warns and measures no frequency. The slow\n"
        "timebases' rates come from the simulator.\n"
        "\n"
        "Pictures of the scopelink capture, written to the --out folder: scope.png,\n"
        "the screen as scopekit draws it (graticule, the digitised channels' traces,\n"
        "trigger marks) beside its settings; xy.png, CH2 against CH1 (both channels\n"
        "only); fft.png, CH1's spectrum (dsoFFTGetSamples and dsoFFT, in dBV, the\n"
        "peak marked; not on the slow timebases); report.pdf, the report page on A4\n"
        "with the screen in its middle.\n"
        "\n"
        "options:\n",
        program, demo::kRollSteps, demo::kRollTimebase, demo::kRollStepSeconds,
        demo::kRollStepSeconds, demo::kRollStepRate / 2, demo::kRollSubstituteFrequency);
    demo::printOptionList();
    std::printf(
        "\n"
        "Exit status: 0 on success, 1 when the --out folder does not exist, no unit\n"
        "is found, or a capture, the CSV file, a picture, the .npz file or the saved\n"
        "setup fails, 2 for a bad option.\n");
}

// The simulator refuses a signal it cannot model; that is a bad option too.
bool attachSignals(ScopeSim *sim, const demo::Options &o) {
    // Null means that both signals were accepted; otherwise the returned text names what was
    // refused and starts the message.
    const char *refused = demo::attachSignals(sim, 0, o);
    if (refused) {
        std::fprintf(stderr, "scope_demo: %s: the simulator refuses this signal (try --help)\n",
                     refused);
    }
    return !refused;
}

}  // namespace

// Checks the options and the folder before any simulator exists, so those early returns have
// nothing to clean up. Afterwards there is a single way out, which undoes the setup in reverse.
int main(int argc, char **argv) {
    demo::Options options = demo::defaultOptions();
    const std::string error = demo::parseOptions(argc, argv, options);
    // Tested before the error, so a request for help is answered even when another option on the
    // line is bad.
    if (options.help) {
        printUsage(argv[0]);
        return 0;
    }
    if (!error.empty()) {
        std::fprintf(stderr, "scope_demo: %s (try --help)\n", error.c_str());
        return 2;
    }
    // A mistyped folder would otherwise become a new one.
    if (std::error_code failed; !std::filesystem::is_directory(options.outDir, failed)) {
        // The test uses the error_code form, so a path that can't be examined counts as no folder
        // and ends here rather than in an exception.
        std::fprintf(stderr,
                     "scope_demo: --out: '%s' is not an existing folder (create it first)\n",
                     options.outDir.c_str());
        return 1;
    }

    // The simulated instrument: unit 0 plugged in, the two signals on its inputs.
    ScopeSim *sim = scopesimCreate();
    // The status for a bad option, kept when the simulator refuses a signal; otherwise run's
    // result replaces it.
    int status = 2;
    if (attachSignals(sim, options)) {
        scopesimSetHighSpeed(sim, 0, options.fullSpeed ? 0 : 1);
        scopelinkSetDriver(scopesimDriver(sim));
        status = run(options, sim);
        // The driver belongs to the simulator, so scopelink must let go of it before the simulator
        // is destroyed below.
        scopelinkSetDriver(nullptr);
    }
    scopesimDestroy(sim);
    demo::releaseFontCaches();
    return status;
}
