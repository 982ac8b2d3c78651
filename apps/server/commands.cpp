/*
 * Carries out the server's SCPI commands: a table pairs each header pattern with a handler for the
 * command form, one for the query form, and the place where they run. findCommand matches a parsed
 * unit against the split patterns in table order and returns the row with the channel suffixes it
 * captured. Handlers take everything from the Call and check parameters through shared helpers
 * that report the error themselves, so a handler just returns on an empty result. Settings go to
 * the scope's setup or to the client's session, and waveforms, measurements, pictures and spectra
 * are read from the scope's last record.
 */
#include "apps/server/commands.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "apps/screen/period_estimate.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/spectrum.h"
#include "apps/server/scpi_values.h"
#include "apps/server/screen_hooks.h"
#include "apps/server/screen_png.h"
#include "apps/server/session.h"
#include "apps/server/waveform.h"

namespace server {
namespace {

using scpi::Error;
using scpi::Keyword;
using scpi::Number;
using scpi::Unit;

// The customary "not a number" of a measurement that has no value.
constexpr const char *kNotANumber = "9.91E+37";
// Slack for rounding in values that arrive as decimal text or pass through a product: number and
// rangeAtLeast apply it relative to the magnitude, probe as an absolute difference.
constexpr double kSnapTolerance = 1e-9;

// ------------------------------------------------------------ parameters

bool parameterCount(Call &call, std::size_t least, std::size_t most) {
    const std::size_t count = call.unit.parameters.size();
    if (count < least) {
        call.reply.fail(Error::MissingParameter, call.header + " needs a parameter");
        return false;
    }
    if (count > most) {
        call.reply.fail(Error::ParameterNotAllowed, call.header + " takes " + std::to_string(most) +
                                                        " parameter" + (most == 1 ? "" : "s"));
        return false;
    }
    return true;
}

// Needs a non-empty parameter list, since front() on an empty container is undefined: callers run
// parameterCount with a minimum of 1 first, or test for emptiness as spectrumOf does.
const scpi::Parameter &first(const Call &call) { return call.unit.parameters.front(); }

// Unwraps a parse result. A failure is reported here with its detail, so callers only test the
// returned value and stop without reporting a second time.
template <class T>
std::optional<T> take(Call &call, scpi::Parsed<T> parsed) {
    if (!parsed) call.reply.fail(parsed.error.error, std::move(parsed.error.detail));
    return parsed.value;
}

// Returns the value of the keyword that the single parameter names, not its place in the list, so
// several spellings may share one value, as CHANnel1 and CHAN1 do.
std::optional<int> choice(Call &call, std::span<const Keyword> keywords) {
    if (!parameterCount(call, 1, 1)) return std::nullopt;
    return take(call, scpi::toChoice(first(call), keywords));
}

std::optional<bool> boolean(Call &call) {
    if (!parameterCount(call, 1, 1)) return std::nullopt;
    return take(call, scpi::toBoolean(first(call)));
}

// Limits in the unit the handler works in. Low must not exceed high, because number ends in
// std::clamp, which requires that; the unit text serves only the error message.
struct Bounds {
    double low;
    double high;
    double fallback;  // DEFault
    const char *unit;
};

std::string describe(double value) { return scpi::formatNumber(value); }

// The number within `bounds`, MIN, MAX and DEF included.
std::optional<double> number(Call &call, Unit unit, const Bounds &bounds) {
    if (!parameterCount(call, 1, 1)) return std::nullopt;
    const auto parsed = take(call, scpi::toNumber(first(call), unit));
    if (!parsed) return std::nullopt;
    // MIN, MAX and DEF return directly, without the range check below, so a handler's fallback
    // must itself lie within its bounds.
    switch (parsed->kind) {
    case Number::Kind::Minimum: return bounds.low;
    case Number::Kind::Maximum: return bounds.high;
    case Number::Kind::Default: return bounds.fallback;
    case Number::Kind::Value: break;
    }
    const double value = parsed->value;
    // The slack follows the larger limit: for 0 to 255 it is 2.55e-7, so 255.0000001 passes and
    // the clamp at the end brings it back to 255.
    const double slack = kSnapTolerance * std::max(std::abs(bounds.low), std::abs(bounds.high));
    if (value < bounds.low - slack || value > bounds.high + slack) {
        call.reply.fail(Error::DataOutOfRange, call.header + " " + describe(value) + " " +
                                                   bounds.unit + " is not " + describe(bounds.low) +
                                                   " to " + describe(bounds.high) + " " +
                                                   bounds.unit);
        return std::nullopt;
    }
    return std::clamp(value, bounds.low, bounds.high);
}

// Turns the 1-based suffix of CHANnel<n> into a 0-based index. The check comes before the
// subtraction because the suffix is unsigned, and 0 - 1 would wrap to a huge index.
std::optional<uint32_t> channelOf(Call &call) {
    const uint32_t suffix = call.suffixes[0];
    if (suffix < 1 || suffix > kChannels) {
        call.reply.fail(Error::SuffixOutOfRange, "CHANnel" + std::to_string(suffix) +
                                                     ": channels are 1 to " +
                                                     std::to_string(kChannels));
        return std::nullopt;
    }
    return suffix - 1;
}

void answerNumber(Call &call, double value) { call.reply.answer(scpi::formatNumber(value)); }

// ------------------------------------------------------------ common commands

void identify(Call &call) {
    // The four comma-separated fields fill the standard *IDN? places for maker, model, serial
    // number and firmware with a fixed name, the model, the device id and the FPGA version.
    const Identity &id = call.core->identity();
    call.reply.answer("scope,USB DSO 2CH" + std::string(id.simulated ? " (simulated)" : "") + "," +
                      std::to_string(id.deviceId) + "," + std::to_string(id.fpgaVersion));
}

// Resets the scope directly, but only flags the client's side through resetClient, because this
// handler runs at the worker and does not touch the session.
void reset(Call &call) {
    call.scope->reset();
    call.reply.resetClient = true;
}

void clearStatus(Call &call) { call.session->clearStatus(); }
void eventStatusQuery(Call &call) {
    call.reply.answer(std::to_string(call.session->takeEventStatus()));
}
void statusByteQuery(Call &call) { call.reply.answer(std::to_string(call.session->statusByte())); }
void eventEnableQuery(Call &call) {
    call.reply.answer(std::to_string(call.session->eventEnable()));
}
// The mask is one register byte, so with limits of 0 and 255 the narrowing cast loses nothing;
// fractions round, 32.4 to 32.
void eventEnable(Call &call) {
    if (const auto mask = number(call, Unit::None, {0, 255, 0, ""}))
        call.session->setEventEnable(static_cast<uint8_t>(std::lround(*mask)));
}
// Every command completes before the next one starts.
void operationComplete(Call &call) { call.session->setOperationComplete(); }
// By the rule above nothing is pending when this runs, so the answer is a constant 1 and
// waitToContinue needs no body.
void operationCompleteQuery(Call &call) { call.reply.answer("1"); }
void waitToContinue(Call &) {}
// Answers 0 for a pass and 1 for a failure, as is usual for *TST?. An absent unit also reports
// NoUnit, so the client gets both an answer and a reason.
void selfTest(Call &call) {
    const bool present = call.scope->present();
    if (!present) call.reply.fail(Error::NoUnit, "the unit does not answer");
    call.reply.answer(present ? "0" : "1");
}

// ------------------------------------------------------------ system

void errorQuery(Call &call) {
    // An empty queue still gives an answer, the standard entry with code 0, so a client can keep
    // reading until it sees that code.
    const auto error = call.session->nextError();
    call.reply.answer(error ? scpi::formatted(*error) : "0,\"No error\"");
}

void errorCountQuery(Call &call) { call.reply.answer(std::to_string(call.session->errorCount())); }

// A holder of 0 means that nobody has the lock, so client ids must not be 0. While another client
// holds it, both ON and OFF are refused; the holder may repeat ON, and OFF with no lock held
// changes nothing.
void lock(Call &call) {
    const auto on = boolean(call);
    if (!on) return;
    const uint64_t holder = call.core->lockHolder();
    if (holder != 0 && holder != call.client) {
        call.reply.fail(Error::CommandProtected, "another client holds the lock");
        return;
    }
    call.core->setLockHolder(*on ? call.client : 0);
}

// Answers for this client only: 0 means either that the lock is free or that another client has
// it.
void lockQuery(Call &call) {
    call.reply.answer(call.core->lockHolder() == call.client ? "1" : "0");
}

void setupCommand(Call &call) {
    if (!parameterCount(call, 1, 1)) return;
    // Checked before parsing, so that unquoted text is reported as a wrong data type and not as a
    // rejected setup.
    if (first(call).kind != scpi::Parameter::Kind::String) {
        call.reply.fail(Error::DataType, "the setup is a quoted JSON string");
        return;
    }
    if (auto error = setupFromJson(first(call).text, call.scope->setup()))
        call.reply.fail(Error::SetupRejected, *error);
}

void setupQuery(Call &call) { call.reply.answer(setupToJson(call.scope->setup())); }

// ------------------------------------------------------------ channels

ChannelSetup *channelSetup(Call &call) {
    // The pointer leads into the scope's live setup, so handlers change a setting by writing
    // through it. Null means that the suffix was refused and the error is already reported.
    const auto channel = channelOf(call);
    return channel ? &call.scope->setup().channels[*channel] : nullptr;
}

void display(Call &call) {
    ChannelSetup *c = channelSetup(call);
    if (!c) return;
    if (const auto on = boolean(call)) c->display = *on;
}

void displayQuery(Call &call) {
    if (ChannelSetup *c = channelSetup(call)) call.reply.answer(c->display ? "1" : "0");
}

// The trace's distance from the centre in volts at the probe tip. Only the position is stored, so
// the offset is worked out from it each time: one division above the centre at 0.5 V/div with a
// 10x probe is 5 V.
double offsetOf(const ChannelSetup &c) {
    return (c.position - kCentrePosition) * demo::voltsPerDivision(c.voltIndex) * c.probe /
           SCOPE_COUNTS_PER_DIVISION;
}

// The inverse of offsetOf. Positions are whole counts, so an offset survives the round trip only
// to the nearest count, and one beyond the screen is held at 0 or 255 instead of wrapping in the
// cast.
uint16_t positionFor(const ChannelSetup &c, double offset) {
    const double position = kCentrePosition + offset * SCOPE_COUNTS_PER_DIVISION /
                                                  (demo::voltsPerDivision(c.voltIndex) * c.probe);
    return static_cast<uint16_t>(std::clamp(std::lround(position), 0L, 255L));
}

// The smallest range that shows the whole of what was asked for.
uint32_t rangeAtLeast(double voltsPerDivision) {
    // Relies on the ranges growing with the index: if they ran 0.1, 0.2, 0.5 V/div, a request for
    // 0.15 would give 0.2. The tolerance stops a request that misses a range only by rounding from
    // moving up a step; a request above the largest range gets the last index.
    for (uint32_t index = 0; index < SCOPE_VOLT_INDEX_COUNT; ++index) {
        if (demo::voltsPerDivision(index) >= voltsPerDivision * (1 - kSnapTolerance)) return index;
    }
    return SCOPE_VOLT_INDEX_COUNT - 1;
}

void scale(Call &call) {
    ChannelSetup *c = channelSetup(call);
    if (!c) return;
    // Limits and input are in volts at the probe tip, so the limits carry the probe factor and the
    // accepted value is divided by it before a range is chosen.
    const double probe = c->probe;
    const Bounds bounds{demo::voltsPerDivision(0) * probe,
                        demo::voltsPerDivision(SCOPE_VOLT_INDEX_COUNT - 1) * probe,
                        demo::voltsPerDivision(ChannelSetup{}.voltIndex) * probe, "V/div"};
    const auto volts = number(call, Unit::Volt, bounds);
    if (!volts) return;
    // Must be read before voltIndex changes, because the same position means another voltage in
    // the new range. The offset in volts is kept and turned back into a position: 1 V is two
    // divisions at 0.5 V/div but one at 1 V/div, without a probe factor.
    const double offset = offsetOf(*c);
    c->voltIndex = rangeAtLeast(*volts / probe);
    c->position = positionFor(*c, offset);
}

void scaleQuery(Call &call) {
    if (const auto channel = channelOf(call))
        answerNumber(call, scaleOf(call.scope->setup(), *channel));
}

constexpr Keyword kCouplings[] = {{"AC", 1}, {"DC", 0}};

void coupling(Call &call) {
    ChannelSetup *c = channelSetup(call);
    if (!c) return;
    if (const auto ac = choice(call, kCouplings)) c->ac = *ac == 1;
}

void couplingQuery(Call &call) {
    if (ChannelSetup *c = channelSetup(call)) call.reply.answer(c->ac ? "AC" : "DC");
}

void offset(Call &call) {
    ChannelSetup *c = channelSetup(call);
    if (!c) return;
    // Volts per count at the probe tip. The limits are the offsets of positions 0 and
    // SCOPE_SAMPLE_MAX, so they move with the range and the probe factor.
    const double perCount =
        demo::voltsPerDivision(c->voltIndex) * c->probe / SCOPE_COUNTS_PER_DIVISION;
    const Bounds bounds{(0 - kCentrePosition) * perCount,
                        (SCOPE_SAMPLE_MAX - kCentrePosition) * perCount, 0, "V"};
    if (const auto volts = number(call, Unit::Volt, bounds)) c->position = positionFor(*c, *volts);
}

void offsetQuery(Call &call) {
    if (ChannelSetup *c = channelSetup(call)) answerNumber(call, offsetOf(*c));
}

void probe(Call &call) {
    ChannelSetup *c = channelSetup(call);
    if (!c) return;
    // A value must pass two checks: 50 lies within 1 to 100 but matches no known factor, so it
    // fails below with IllegalParameterValue and not as out of range.
    const auto factor = number(call, Unit::None, {1, 100, 1, "x"});
    if (!factor) return;
    const auto known =
        std::find_if(demo::kProbeFactors.begin(), demo::kProbeFactors.end(),
                     [&](uint32_t p) { return std::abs(*factor - p) < kSnapTolerance; });
    if (known == demo::kProbeFactors.end()) {
        call.reply.fail(Error::IllegalParameterValue,
                        "PROBe " + describe(*factor) + " is not 1, 10 or 100");
        return;
    }
    // Position and range index stay as they are, so the same position stands for a new voltage: an
    // offset of 0.2 V at 1x reads as 2 V at 10x.
    c->probe = *known;
}

void probeQuery(Call &call) {
    if (ChannelSetup *c = channelSetup(call)) call.reply.answer(std::to_string(c->probe));
}

// ------------------------------------------------------------ timebase and acquisition

// The timebases with a known screen time per division, and that time.
struct TimebaseSpan {
    uint16_t timebase;
    double secondsPerDivision;
};

// Tries the fast timebases on a copy of the setup, so the live one is untouched and the times are
// those that hold with its other settings. Timebases without a known time are left out.
std::vector<TimebaseSpan> timebaseSpans(const Setup &setup) {
    std::vector<TimebaseSpan> spans;
    Setup trial = setup;
    for (uint16_t timebase = 0; timebase < SCOPE_FIRST_SLOW_TIMEBASE; ++timebase) {
        trial.timebase = timebase;
        if (const auto division = screenTimePerDivision(trial))
            spans.push_back({timebase, *division});
    }
    return spans;
}

void timebaseScale(Call &call) {
    Setup &setup = call.scope->setup();
    const std::vector<TimebaseSpan> spans = timebaseSpans(setup);
    // Finds the limits by time, not by timebase number. Both results are iterators into spans and
    // are dereferenced below, so the list must have at least one entry and outlive the call to
    // number.
    const auto [fastest, slowest] = std::minmax_element(
        spans.begin(), spans.end(), [](const TimebaseSpan &a, const TimebaseSpan &b) {
            return a.secondsPerDivision < b.secondsPerDivision;
        });
    // DEFault is the time of a fresh Setup, not of the current one, with 1 ms/div if that time is
    // not known.
    const auto seconds = number(call, Unit::Second,
                                {fastest->secondsPerDivision, slowest->secondsPerDivision,
                                 screenTimePerDivision(Setup{}).value_or(1e-3), "s/div"});
    if (!seconds) return;
    // The setup stores a timebase number and not the time itself, so the scale read back can
    // differ from the number sent.
    if (const auto nearest = nearestTimebase(setup, *seconds)) setup.timebase = *nearest;
}

void timebaseScaleQuery(Call &call) {
    const Setup &setup = call.scope->setup();
    const auto division = screenTimePerDivision(setup);
    if (!division) {
        // Reports the error and still answers, with the not-a-number value, so that a client
        // waiting for the query's reply gets one.
        call.reply.fail(Error::NoData, "the screen time of this timebase is not known");
        call.reply.answer(kNotANumber);
        return;
    }
    answerNumber(call, *division);
}

void timebasePosition(Call &call) {
    const auto percent = number(call, Unit::Percent, {0, SCOPE_LAST_TRIGGER_POSITION, 50, "%"});
    // Stored in whole percent: 33.4 becomes 33.
    if (percent) call.scope->setup().triggerPosition = static_cast<uint16_t>(std::lround(*percent));
}

void timebasePositionQuery(Call &call) {
    call.reply.answer(std::to_string(call.scope->setup().triggerPosition));
}

void sampleRateQuery(Call &call) {
    // The rate depends on the channel mode as well as the timebase, so both are taken from the
    // capture options made from this setup.
    const demo::Options o = captureOptions(call.scope->setup());
    const auto rate = demo::instrumentSampleRate(o.timebase, o.channelMode == 2);
    if (!rate) {
        call.reply.fail(Error::NoData, "the sample rate of this timebase is not known");
        call.reply.answer(kNotANumber);
        return;
    }
    answerNumber(call, *rate);
}

void points(Call &call) {
    const auto samples = number(
        call, Unit::None, {1, SCOPE_LONG_RECORD_SAMPLES, SCOPE_SHORT_RECORD_SAMPLES, "points"});
    // There are two record lengths, and a request picks the shorter one that holds it: 10240
    // points select the short record, 10241 the long one, and the query then answers that record's
    // full length.
    if (samples) call.scope->setup().longRecord = *samples > SCOPE_SHORT_RECORD_SAMPLES;
}

void pointsQuery(Call &call) {
    call.reply.answer(std::to_string(call.scope->setup().longRecord ? SCOPE_LONG_RECORD_SAMPLES
                                                                    : SCOPE_SHORT_RECORD_SAMPLES));
}

constexpr Keyword kAcquireTypes[] = {{"NORMal", 0}, {"AVERage", 1}};

void acquireType(Call &call) {
    if (const auto type = choice(call, kAcquireTypes))
        call.scope->setup().acquireType = *type ? AcquireType::Average : AcquireType::Normal;
}

void acquireTypeQuery(Call &call) {
    call.reply.answer(call.scope->setup().acquireType == AcquireType::Average ? "AVER" : "NORM");
}

// The count is stored whatever the acquisition type is, so ACQuire:COUNt and ACQuire:TYPE may come
// in either order.
void acquireCount(Call &call) {
    const auto count = number(call, Unit::None, {kMinAverages, kMaxAverages, 8, "captures"});
    if (count) call.scope->setup().averages = static_cast<uint32_t>(std::lround(*count));
}

void acquireCountQuery(Call &call) {
    call.reply.answer(std::to_string(call.scope->setup().averages));
}

// ------------------------------------------------------------ trigger

constexpr Keyword kTriggerSources[] = {
    {"CHANnel1", 0}, {"CHAN1", 0}, {"CHANnel2", 1}, {"CHAN2", 1}, {"EXTernal", 3}};
constexpr Keyword kSlopes[] = {{"POSitive", 0}, {"NEGative", 1}};
// The values are cast to Sweep and also index the names in sweepQuery, so the enumeration, this
// list and those names must keep the same order.
constexpr Keyword kSweeps[] = {{"AUTO", 0}, {"NORMal", 1}, {"SINGle", 2}};

// The stored value is the channel index for the two channels and 3 for the external input; level
// relies on values below kChannels being channels.
void triggerSource(Call &call) {
    if (const auto source = choice(call, kTriggerSources))
        call.scope->setup().triggerSource = static_cast<uint16_t>(*source);
}

void triggerSourceQuery(Call &call) {
    // No keyword gives 2, but a setup holding it reads back as EXT, and the min sends larger
    // values to the last entry so that the index stays within the array.
    static constexpr const char *kNames[] = {"CHAN1", "CHAN2", "EXT", "EXT"};
    call.reply.answer(kNames[std::min<uint16_t>(call.scope->setup().triggerSource, 3)]);
}

void slope(Call &call) {
    if (const auto s = choice(call, kSlopes)) call.scope->setup().slope = static_cast<uint16_t>(*s);
}

void slopeQuery(Call &call) { call.reply.answer(call.scope->setup().slope ? "NEG" : "POS"); }

void level(Call &call) {
    Setup &setup = call.scope->setup();
    Setup lowest = setup, highest = setup;
    // The levels of the first and last trigger positions.
    double perCount = 1 / SCOPE_COUNTS_PER_DIVISION;
    double zero = 127;
    // A channel's level is counted from that channel's own zero position, so its limits follow the
    // channel's scale and offset; other sources keep the fixed values above.
    if (setup.triggerSource < kChannels) {
        perCount = scaleOf(setup, setup.triggerSource) / SCOPE_COUNTS_PER_DIVISION;
        zero = setup.channels[setup.triggerSource].position;
    }
    // The level rises as the position falls, so the last position gives the lowest level and
    // position 0 the highest. With the last position at 255 and zero at 100, the limits lie 155
    // counts below zero and 100 above it.
    lowest.triggerLevel = (zero - SCOPE_SAMPLE_MAX) * perCount;
    highest.triggerLevel = zero * perCount;
    const auto volts =
        number(call, Unit::Volt, {lowest.triggerLevel, highest.triggerLevel, 0, "V"});
    if (volts) setup.triggerLevel = *volts;
}

// Goes through triggerLevelVolts rather than returning the stored field, so the answer need not
// equal the number last sent.
void levelQuery(Call &call) { answerNumber(call, triggerLevelVolts(call.scope->setup())); }

void sweep(Call &call) {
    if (const auto s = choice(call, kSweeps)) call.scope->setup().sweep = static_cast<Sweep>(*s);
}

void sweepQuery(Call &call) {
    static constexpr const char *kNames[] = {"AUTO", "NORM", "SING"};
    call.reply.answer(kNames[static_cast<uint16_t>(call.scope->setup().sweep)]);
}

void triggerStatusQuery(Call &call) { call.reply.answer(call.scope->state()); }

// ------------------------------------------------------------ acquisition control

void run(Call &call) {
    // An absent unit is reported in this command's own reply. The scope is given call.report, not
    // the reply, for anything it has to say itself.
    if (!call.scope->present()) {
        call.reply.fail(Error::NoUnit, "the unit does not answer");
        return;
    }
    call.scope->run(call.client, call.report);
}

void stop(Call &call) { call.scope->stop(); }

void autoset(Call &call) {
    if (!call.scope->autoset()) call.reply.fail(Error::NoUnit, "the unit does not answer");
}

void single(Call &call) {
    // The completion callback does nothing, so the command does not wait for its capture; digitize
    // starts one the same way but passes call.complete.
    call.scope->single(call.client, [](std::optional<scpi::QueuedError>) {});
}

// :DIGitize [CHANnel<n>[,CHANnel<n>]]: one capture of the channels named
// (all shown ones when none are), complete when the command is.
void digitize(Call &call) {
    if (!parameterCount(call, 0, kChannels)) return;
    // The names are collected before any is applied, so a bad parameter leaves the setup as it
    // was. Naming a channel twice has the effect of naming it once.
    std::array<bool, kChannels> named{};
    for (const scpi::Parameter &parameter : call.unit.parameters) {
        const auto channel = take(call, scpi::toChannel(parameter, kChannels));
        if (!channel) return;
        named[*channel - 1] = true;
    }
    // Naming channels also hides the others: DIGitize CHANnel2 turns channel 1's display off and
    // channel 2's on, and the setup stays that way after the capture.
    if (!call.unit.parameters.empty()) {
        for (uint32_t channel = 0; channel < kChannels; ++channel)
            call.scope->setup().channels[channel].display = named[channel];
    }
    // Marked before the capture is started, so that the reply is already known to be open even if
    // complete is called from within single.
    call.reply.deferred = true;
    call.scope->single(call.client, call.complete);
}

// ------------------------------------------------------------ waveform

void waveformSource(Call &call) {
    if (!parameterCount(call, 1, 1)) return;
    // toChannel counts from 1, while settings, setups and records index channels from 0; hence the
    // subtraction here and the + 1 wherever a name is written out.
    if (const auto channel = take(call, scpi::toChannel(first(call), kChannels)))
        call.session->settings().waveformSource = *channel - 1;
}

void waveformSourceQuery(Call &call) {
    call.reply.answer("CHAN" + std::to_string(call.session->settings().waveformSource + 1));
}

// The values are cast to WaveFormat and index the names in formatQuery, whose entries 2 and 3 are
// blank because no keyword here selects them.
constexpr Keyword kFormats[] = {{"BYTE", 0}, {"WORD", 1}, {"ASCii", 4}};

void format(Call &call) {
    if (const auto f = choice(call, kFormats))
        call.session->settings().format = static_cast<WaveFormat>(*f);
}

void formatQuery(Call &call) {
    static constexpr const char *kNames[] = {"BYTE", "WORD", "", "", "ASC"};
    call.reply.answer(kNames[static_cast<int>(call.session->settings().format)]);
}

// RECord and MAXimum both mean the whole record, so a client that sends MAXimum reads back REC.
constexpr Keyword kPointChoices[] = {{"RECord", 0}, {"MAXimum", 0}, {"SCReen", 1}};

void waveformPoints(Call &call) {
    if (const auto screen = choice(call, kPointChoices))
        call.session->settings().screenPoints = *screen;
}

void waveformPointsQuery(Call &call) {
    call.reply.answer(call.session->settings().screenPoints ? "SCR" : "REC");
}

constexpr Keyword kByteOrders[] = {{"LSBFirst", 0}, {"MSBFirst", 1}};

void byteOrder(Call &call) {
    if (const auto msb = choice(call, kByteOrders)) call.session->settings().msbFirst = *msb;
}

void byteOrderQuery(Call &call) {
    call.reply.answer(call.session->settings().msbFirst ? "MSBF" : "LSBF");
}

// Tells a missing capture from a capture without the chosen channel; both report NoData and return
// empty. The source comes from call.settings, since the handlers that call this run at the worker.
std::optional<Waveform> currentWaveform(Call &call) {
    const auto &record = call.scope->last();
    if (!record) {
        call.reply.fail(Error::NoData, "no capture yet: :DIGitize first");
        return std::nullopt;
    }
    auto waveform = waveformOf(*record, call.settings);
    if (!waveform)
        call.reply.fail(Error::NoData, "CHAN" + std::to_string(call.settings.waveformSource + 1) +
                                           " was not captured");
    return waveform;
}

void preambleQuery(Call &call) {
    if (const auto waveform = currentWaveform(call))
        call.reply.answer(preamble(*waveform, call.settings));
}

void dataQuery(Call &call) {
    const auto waveform = currentWaveform(call);
    // An empty block rather than none, so that a client reading one is not left waiting.
    call.reply.answer(waveform ? dataBlock(*waveform, call.settings) : definiteBlock({}));
}

// ------------------------------------------------------------ measurements

constexpr Keyword kMeasureWindows[] = {{"SCReen", 1}, {"RECord", 0}};

void measureWindow(Call &call) {
    if (const auto screen = choice(call, kMeasureWindows))
        call.session->settings().measureScreen = *screen == 1;
}

void measureWindowQuery(Call &call) {
    call.reply.answer(call.session->settings().measureScreen ? "SCR" : "REC");
}

// The channels a measurement names: one, or for the delay a pair, from the
// first to the second (CHAN1,CHAN2 by default).
struct MeasuredChannels {
    uint32_t channel;
    // Read only for the delay; for other quantities it keeps its initial 1 and means nothing.
    uint32_t to;
};

std::optional<MeasuredChannels> measuredChannels(Call &call, const Measurement &item) {
    const bool pair = item.quantity == demo::Quantity::Delay;
    const std::string name = "MEASure:" + std::string(item.pattern);
    const std::size_t count = call.unit.parameters.size();
    // The delay takes no channel or two, as one alone would leave its partner open; other
    // quantities take none or one.
    if (count > (pair ? 2u : 1u)) {
        call.reply.fail(Error::ParameterNotAllowed,
                        name + (pair ? " takes two channels" : " takes one channel"));
        return std::nullopt;
    }
    const auto &parameters = call.unit.parameters;
    if (pair && count == 1) {
        call.reply.fail(Error::MissingParameter, name + " needs two channels");
        return std::nullopt;
    }
    // What holds when no channel is named: the delay runs from CHAN1 to CHAN2, and other
    // quantities use the client's waveform source.
    MeasuredChannels named{pair ? 0 : call.settings.waveformSource, 1};
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        const auto channel = take(call, scpi::toChannel(parameters[i], kChannels));
        if (!channel) return std::nullopt;
        (i == 0 ? named.channel : named.to) = *channel - 1;
    }
    // With equal channels refused, a pair is either 0 to 1 or 1 to 0, which figureOf relies on
    // when it settles the sign.
    if (pair && named.channel == named.to) {
        call.reply.fail(Error::IllegalParameterValue, name + " needs two channels");
        return std::nullopt;
    }
    return named;
}

// The figure of a captured record, or why there is none.
demo::Figure figureOf(Call &call, const Measurement &item, const MeasuredChannels &named) {
    const auto &record = call.scope->last();
    // Failures come back as a figure without a value but with a reason; measureQuery turns that
    // into the error and the not-a-number answer.
    if (!record) return {std::nullopt, "no capture yet: :DIGitize first"};
    const auto extent = call.settings.measureScreen ? demo::Extent::Screen : demo::Extent::Record;
    const auto measured = measureRecord(*record, extent);
    const bool delay = item.quantity == demo::Quantity::Delay;
    // A delay is read from CH1's figures whichever way round the pair was named; the order matters
    // only for the sign.
    const uint32_t channel = delay ? 0 : named.channel;
    if (!measured[named.channel] || (delay && !measured[named.to]))
        return {std::nullopt, "the channel was not captured"};
    // For CHAN2,CHAN1 the delay is negated, so 2 us from CH1 to CH2 reads as -2 us. A figure
    // without a value is passed on with its reason.
    demo::Figure figure = (*measured[channel])[item.quantity];
    // The library measures from CH1 to CH2.
    if (delay && named.channel == 1 && figure.value) figure.value = -*figure.value;
    return figure;
}

std::string channelNames(const Measurement &item, const MeasuredChannels &named) {
    std::string names = "CHAN" + std::to_string(named.channel + 1);
    if (item.quantity == demo::Quantity::Delay) names += ",CHAN" + std::to_string(named.to + 1);
    return names;
}

void measureQuery(Call &call) {
    // One handler serves the whole MEASure:* row. That pattern accepts any last node, so the name
    // is looked up here, and an unknown one has to report UndefinedHeader itself.
    const auto items = measurements();
    const auto item = std::find_if(items.begin(), items.end(), [&](const Measurement &m) {
        return scpi::namesNode(m.pattern, call.leaf);
    });
    if (item == items.end()) {
        call.reply.fail(Error::UndefinedHeader,
                        "MEASure:" + std::string(call.leaf) + "? is no measurement");
        return;
    }
    const auto named = measuredChannels(call, *item);
    if (!named) return;
    const demo::Figure figure = figureOf(call, *item, *named);
    // The request was valid but the record yields no value, so the client gets the reason as an
    // error and 9.91E+37 as the answer. Refused parameters, by contrast, end above without an
    // answer.
    if (!figure.value) {
        call.reply.fail(Error::MeasurementInvalid, std::string(item->pattern) + " of " +
                                                       channelNames(*item, *named) + ": " +
                                                       std::string(figure.why));
        call.reply.answer(kNotANumber);
        return;
    }
    answerNumber(call, *figure.value);
}

// ------------------------------------------------------------ screen

void screenPngQuery(Call &call) {
    const auto &record = call.scope->last();
    // This text stands when there is no record; otherwise screenPng is given the same string for
    // its own reason.
    std::string error = "no capture yet: :DIGitize first";
    std::optional<std::string> png;
    if (record) png = screenPng(*record, error);
    if (!png) call.reply.fail(Error::NoData, "SCREen:PNG: " + error);
    // An empty block rather than none, so that a client reading one is not left waiting.
    call.reply.answer(definiteBlock(png.value_or(std::string())));
}

// ------------------------------------------------------------ spectrum

constexpr Keyword kWindows[] = {
    {"RECTangular", demo::kRectangularWindow}, {"HANNing", demo::kHannWindow},
    {"HAMMing", demo::kHammingWindow},         {"BLACkman", demo::kBlackmanWindow},
    {"TRIangular", demo::kTriangularWindow},   {"FLATtop", demo::kFlatTopWindow}};

void fftWindow(Call &call) {
    if (const auto window = choice(call, kWindows))
        call.session->settings().fftWindow = static_cast<uint16_t>(*window);
}

void fftWindowQuery(Call &call) {
    // The loop does not stop at a match, so each window value may stand in kWindows only once; a
    // second entry would give a second answer.
    for (const Keyword &k : kWindows) {
        if (k.value == call.session->settings().fftWindow) {
            // The capitals of a pattern are its short form: HANNing answers HANN and FLATtop
            // answers FLAT.
            std::string shortForm;
            for (const char c : k.pattern) {
                if (c >= 'A' && c <= 'Z') shortForm += c;
            }
            call.reply.answer(shortForm);
        }
    }
}

// The spectrum of the last capture's channel (the parameter's, else the
// waveform source) through dsoFFT, with as many bins as put the signal's
// frequency in the lower quarter of the band.
std::optional<demo::Spectrum> spectrumOf(Call &call) {
    if (!parameterCount(call, 0, 1)) return std::nullopt;
    uint32_t channel = call.settings.waveformSource;
    if (!call.unit.parameters.empty()) {
        const auto named = take(call, scpi::toChannel(first(call), kChannels));
        if (!named) return std::nullopt;
        channel = *named - 1;
    }
    const auto &record = call.scope->last();
    // The transform works on the first 10240 samples, so a channel with fewer codes, or none, is
    // refused here. Without a sample rate the bins would have no frequency.
    if (!record || record->codes[channel].size() < SCOPE_SHORT_RECORD_SAMPLES ||
        !record->sampleRate) {
        call.reply.fail(Error::NoData, "CHAN" + std::to_string(channel + 1) +
                                           ": no capture of a known sample rate: :DIGitize first");
        return std::nullopt;
    }
    const std::vector<double> &codes = record->codes[channel];
    // The record holds its codes as doubles, but channelSpectrum takes 16-bit samples, so they are
    // rounded to the nearest code: 127.6 becomes 128.
    std::vector<uint16_t> rounded(codes.size());
    std::transform(codes.begin(), codes.end(), rounded.begin(),
                   [](double code) { return static_cast<uint16_t>(std::lround(code)); });
    std::optional<double> frequency;
    // The period is in samples and is found in the unrounded codes; at 1 MHz a period of 1024
    // samples gives 976.5625 Hz. Without a stable period the frequency stays empty, which
    // spectrumBinCount accepts.
    if (const auto period = demo::stablePeriod(codes)) frequency = *record->sampleRate / *period;
    auto spectrum = demo::channelSpectrum(rounded, record->setup.channels[channel].position,
                                          scaleOf(record->setup, channel), call.settings.fftWindow,
                                          demo::spectrumBinCount(frequency, *record->sampleRate),
                                          *record->sampleRate);
    if (!spectrum) call.reply.fail(Error::NoData, "the transform refused the record");
    return spectrum;
}

void fftDataQuery(Call &call) {
    const auto spectrum = spectrumOf(call);
    // spectrumOf has already reported why there is no spectrum, so nothing is added here.
    if (!spectrum) return;
    std::string text;
    for (const double volts : spectrum->volts) text += (text.empty() ? "" : ",") + describe(volts);
    call.reply.answer(text);
}

// Bins, the width of a bin in Hz, and the peak's bin above DC.
void fftPreambleQuery(Call &call) {
    const auto spectrum = spectrumOf(call);
    if (!spectrum) return;
    // A client gets the peak's frequency by multiplying the last two numbers: a width of 97.65625
    // Hz and bin 10 give 976.5625 Hz.
    call.reply.answer(std::to_string(spectrum->binCount()) + "," + describe(spectrum->binWidth) +
                      "," + std::to_string(spectrum->peak));
}

// ------------------------------------------------------------ simulation

// Only a simulated unit can be unplugged from here; for a real one the
// header does not exist.
bool simulated(Call &call) {
    if (call.scope->simulator()) return true;
    call.reply.fail(Error::UndefinedHeader,
                    call.header + ": the unit is not simulated (the server runs without --sim)");
    return false;
}

void simulationPlug(Call &call) {
    // Comes before the parameter is looked at, so a real unit reports an undefined header whatever
    // was sent with it.
    if (!simulated(call)) return;
    if (const auto plugged = boolean(call)) call.scope->plugSimulated(*plugged);
}

void simulationPlugQuery(Call &call) {
    if (!simulated(call)) return;
    // A state that the scope cannot give reads as unplugged.
    call.reply.answer(call.scope->simulatedPlugged().value_or(false) ? "1" : "0");
}

// ------------------------------------------------------------ the table

constexpr Place C = Place::Client;
constexpr Place W = Place::Worker;

// Each row holds the pattern, the command handler, the query handler and where they run; a null
// handler marks a form the header lacks. Handlers at Place::Client leave call.scope alone, and
// those at Place::Worker leave call.session alone and read call.settings instead, so a handler's
// row must agree with what it touches. The first matching row wins, so an exact MEASure header
// such as MEASure:WINDow has to stand before MEASure:*.
constexpr CommandRow kCommands[] = {
    {"*IDN", nullptr, identify, C},
    {"*RST", reset, nullptr, W},
    {"*CLS", clearStatus, nullptr, C},
    {"*ESR", nullptr, eventStatusQuery, C},
    {"*ESE", eventEnable, eventEnableQuery, C},
    {"*STB", nullptr, statusByteQuery, C},
    {"*OPC", operationComplete, operationCompleteQuery, C},
    {"*WAI", waitToContinue, nullptr, C},
    {"*TST", nullptr, selfTest, W},
    {"SYSTem:ERRor[:NEXT]", nullptr, errorQuery, C},
    {"SYSTem:ERRor:COUNt", nullptr, errorCountQuery, C},
    {"SYSTem:LOCK", lock, lockQuery, C},
    {"SYSTem:SETup", setupCommand, setupQuery, W},
    {"CHANnel#:DISPlay", display, displayQuery, W},
    {"CHANnel#:SCALe", scale, scaleQuery, W},
    {"CHANnel#:COUPling", coupling, couplingQuery, W},
    {"CHANnel#:OFFSet", offset, offsetQuery, W},
    {"CHANnel#:PROBe", probe, probeQuery, W},
    {"TIMebase:SCALe", timebaseScale, timebaseScaleQuery, W},
    {"TIMebase:POSition", timebasePosition, timebasePositionQuery, W},
    {"ACQuire:SRATe", nullptr, sampleRateQuery, W},
    {"ACQuire:POINts", points, pointsQuery, W},
    {"ACQuire:TYPE", acquireType, acquireTypeQuery, W},
    {"ACQuire:COUNt", acquireCount, acquireCountQuery, W},
    {"TRIGger:SOURce", triggerSource, triggerSourceQuery, W},
    {"TRIGger:SLOPe", slope, slopeQuery, W},
    {"TRIGger:LEVel", level, levelQuery, W},
    {"TRIGger:SWEep", sweep, sweepQuery, W},
    {"TRIGger:STATus", nullptr, triggerStatusQuery, W},
    {"RUN", run, nullptr, W},
    {"STOP", stop, nullptr, W},
    {"SINGle", single, nullptr, W},
    {"AUToset", autoset, nullptr, W},
    {"DIGitize", digitize, nullptr, W},
    {"WAVeform:SOURce", waveformSource, waveformSourceQuery, C},
    {"WAVeform:FORMat", format, formatQuery, C},
    {"WAVeform:POINts", waveformPoints, waveformPointsQuery, C},
    {"WAVeform:BYTeorder", byteOrder, byteOrderQuery, C},
    {"WAVeform:PREamble", nullptr, preambleQuery, W},
    {"WAVeform:DATA", nullptr, dataQuery, W},
    {"MEASure:WINDow", measureWindow, measureWindowQuery, C},
    {"MEASure:*", nullptr, measureQuery, W},
    {"SCREen:PNG", nullptr, screenPngQuery, W},
    {"FFT:WINDow", fftWindow, fftWindowQuery, C},
    {"FFT:DATA", nullptr, fftDataQuery, W},
    {"FFT:PREamble", nullptr, fftPreambleQuery, W},
    {"SIMulation:PLUG", simulationPlug, simulationPlugQuery, W},
};

// ------------------------------------------------------------ matching

struct PatternNode {
    // A view into the pattern literals of kCommands, which live as long as the program, so the
    // split nodes may be kept.
    std::string_view name;
    // Set by a trailing #: the node takes a numeric suffix, which matches stores.
    bool numbered = false;
    // Set by [:NAME]: a client may leave the node out.
    bool optional = false;
    // Set by a lone *: any name fits, with or without a suffix.
    bool any = false;
};

// Splits a pattern at its colons and brackets: SYSTem:ERRor[:NEXT] gives SYSTem, ERRor and an
// optional NEXT. An opening bracket must be followed by a colon and enclose a single node, because
// two characters are skipped there and only that node is marked optional.
std::vector<PatternNode> patternNodes(std::string_view header) {
    std::vector<PatternNode> nodes;
    for (std::size_t start = 0; start < header.size();) {
        PatternNode node;
        if (header[start] == '[') {
            node.optional = true;
            start += 2;  // "[:"
        }
        std::size_t end = header.find_first_of(":[]", start);
        if (end == std::string_view::npos) end = header.size();
        std::string_view name = header.substr(start, end - start);
        if (!name.empty() && name.back() == '#') {
            node.numbered = true;
            name.remove_suffix(1);
        }
        // Only a star on its own is a wildcard. A common header such as *IDN keeps the star in its
        // name, and findCommand compares those rows without using these nodes.
        node.any = name == "*";
        node.name = name;
        nodes.push_back(node);
        start = end;
        // Steps over a closing bracket and then a colon, in that order, so that the next pass
        // starts on a name or an opening bracket.
        if (start < header.size() && header[start] == ']') ++start;
        if (start < header.size() && header[start] == ':') ++start;
    }
    return nodes;
}

// Splits the table on the first call and keeps the result; a function-local static is initialised
// once even when several threads arrive together. Entry i belongs to kCommands[i], which
// findCommand depends on.
const std::vector<std::vector<PatternNode>> &patterns() {
    static const std::vector<std::vector<PatternNode>> all = [] {
        std::vector<std::vector<PatternNode>> nodes;
        for (const CommandRow &row : kCommands) nodes.push_back(patternNodes(row.header));
        return nodes;
    }();
    return all;
}

bool nodeMatches(const PatternNode &node, const scpi::Mnemonic &given) {
    if (!node.any && !scpi::namesNode(node.name, given.name)) return false;
    // A suffix on a node that takes none is accepted only when it is 1: TIMebase1:SCALe means
    // TIMebase:SCALe, while TIMebase2:SCALe does not match.
    return node.numbered || node.any || !given.suffix || *given.suffix == 1;
}

// Compares the first node and recurses on the rest; `numbered` counts the suffixes stored so far.
// If taking a node leads nowhere, an optional one is skipped instead, so SYSTem:ERRor fits
// SYSTem:ERRor[:NEXT] without its last node.
bool matches(std::span<const PatternNode> nodes, std::span<const scpi::Mnemonic> given,
             std::array<uint32_t, 2> &suffixes, std::size_t numbered) {
    // A finished pattern fits only a finished header, so surplus nodes from the client make the
    // match fail.
    if (nodes.empty()) return given.empty();
    const PatternNode &node = nodes.front();
    if (!given.empty() && nodeMatches(node, given.front())) {
        // Suffixes are collected in a copy and handed back only on success, so a branch that fails
        // leaves the caller's array as it was.
        std::array<uint32_t, 2> trial = suffixes;
        std::size_t count = numbered;
        // A missing suffix counts as 1, so CHANnel:SCALe addresses channel 1. There is room for
        // two, and further ones are not stored.
        if (node.numbered && count < trial.size())
            trial[count++] = given.front().suffix.value_or(1);
        if (matches(nodes.subspan(1), given.subspan(1), trial, count)) {
            suffixes = trial;
            return true;
        }
    }
    return node.optional && matches(nodes.subspan(1), given, suffixes, numbered);
}

}  // namespace

std::span<const CommandRow> commandTable() { return kCommands; }

// Rebuilds the header from the row's pattern, not from what the client typed: CHANnel#:SCALe with
// suffix 2 gives CHANnel2:SCALe, and SYSTem:ERRor gives SYSTem:ERRor:NEXT, since brackets are
// dropped but their contents stay. Without a row the name is empty.
std::string headerName(const Match &match) {
    if (!match.row) return {};
    std::string name;
    std::size_t numbered = 0;
    for (const char c : match.row->header) {
        if (c == '[' || c == ']') continue;
        if (c == '#') {
            // The index stops at 1 because matches stores two suffixes at most.
            name += std::to_string(match.suffixes[std::min<std::size_t>(numbered++, 1)]);
            continue;
        }
        name += c;
    }
    return name;
}

// Returns the first fitting row, or a match without a row when the header is unknown. A row may
// lack the command or the query form, so a caller has to check the handler it wants before using
// it.
Match findCommand(const scpi::ProgramUnit &unit) {
    Match match;
    const auto &all = patterns();
    for (std::size_t i = 0; i < all.size(); ++i) {
        const CommandRow &row = kCommands[i];
        const bool common = row.header.front() == '*';
        if (common != unit.common) continue;
        if (common) {
            // Common headers have no short forms or suffixes: the single node must equal the
            // table's name without its star, so IDN fits *IDN, and it has to arrive in the table's
            // capitals.
            if (unit.path.size() == 1 && unit.path[0].name == row.header.substr(1)) {
                match.row = &row;
                return match;
            }
            continue;
        }
        // Rows that fail leave match.suffixes unchanged, so the values returned come from the
        // matching row alone.
        if (matches(all[i], unit.path, match.suffixes, 0)) {
            match.row = &row;
            return match;
        }
    }
    return match;
}

}  // namespace server
