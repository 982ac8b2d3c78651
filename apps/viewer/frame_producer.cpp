/*
 * Opens a USB unit or the simulator and turns the viewer's settings and messages into finished
 * frames. Messages change the settings, the notice or the exports; produce() then programmes the
 * unit if the capture settings differ from those last sent, captures or rolls, builds the picture
 * content, draws it and measures. The samples live in shared buffers, and captured_ holds the
 * settings they were taken with, which may differ from the settings in force. Resetting
 * programmed_ is how the other methods ask for a new programming in the next frame. The last image
 * and content are kept for unchanged frames, exports and stored references.
 */
#include "apps/viewer/frame_producer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <utility>

#include "apps/screen/autoset.h"
#include "apps/screen/export_metadata.h"
#include "apps/screen/probe.h"
#include "apps/screen/record_summary.h"
#include "apps/screen/reference_traces.h"
#include "apps/screen/roll_timing.h"
#include "apps/screen/screen.h"
#include "apps/screen/screen_time.h"
#include "apps/screen/sim_signals.h"
#include "apps/screen/spectrum.h"
#include "apps/screen/usb_source.h"
#include "apps/viewer/autoset_positions.h"
#include "apps/viewer/cursor_settings.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace viewer {
namespace usb = demo::usb;
namespace {

// Polls of sdGetData in one frame: enough for auto sweep to force a capture
// on every timebase of the short record; normal and single sweep show
// "waiting for trigger" after them and try again in the next frame.
constexpr int kPollsPerFrame = 64;
// Roll steps in one frame on the simulator, whose clock the producer moves
// itself: a screen width (500 steps) in a hundred frames.
constexpr uint32_t kRollStepsPerFrame = 5;
// Four polls for each of the 5 steps, 20 in all: the bound that ends a frame's roll when polls
// bring no step.
constexpr int kRollPollsPerFrame = 4 * static_cast<int>(kRollStepsPerFrame);
// Rounds of kPollsPerFrame polls that autoset's measuring capture may take in
// auto sweep: far more than any timebase autoset chooses needs before the
// sweep forces a capture.
constexpr int kMeasuringAcquisitions = 16;
// Channel buffers hold the longest record and the ground line's extent.
constexpr std::size_t kChannelBuffer = SCOPE_GROUND_LINE_ENTRIES;

constexpr demo::Rgb kWarningColour{255, 96, 80};

// The destroy function goes in as the deleter, so the surface lives as long as a frame or the
// producer still holds the image.
Image makeImage(demo::PictureSize size) {
    return Image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size.width),
                                            static_cast<int>(size.height)),
                 cairo_surface_destroy);
}

// A line of text in the middle of `box`, on a dark band so that it reads over
// the traces.
void drawMessage(cairo_t *context, const demo::Box &box, const std::string &text,
                 demo::Rgb colour) {
    // The font, size and colour set below must not leak into what the caller draws next, hence the
    // save here and the restore at the end.
    cairo_save(context);
    cairo_select_font_face(context, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_BOLD);
    // An eighteenth of the box height, but at least 10: a box 360 high gives 20.
    double size = std::max(10.0, box.height / 18);
    cairo_set_font_size(context, size);
    cairo_text_extents_t extents;
    cairo_text_extents(context, text.c_str(), &extents);
    // Text wider than nine tenths of the box is scaled down by the ratio: in a box 1000 wide, an
    // advance of 1200 multiplies the size by 900 / 1200 = 0.75. This may go below the minimum of
    // 10. The extents are taken again because the band and the centring use them.
    if (extents.x_advance > box.width * 0.9) {
        size *= box.width * 0.9 / extents.x_advance;
        cairo_set_font_size(context, size);
        cairo_text_extents(context, text.c_str(), &extents);
    }
    const double x = box.left + (box.width - extents.x_advance) / 2;
    const double y = box.top + box.height / 2;
    cairo_set_source_rgba(context, 0, 0, 0, 0.75);
    // The text's baseline is at y, so the band reaches 1.6 sizes above it and 0.8 below, with one
    // size to spare on either side.
    cairo_rectangle(context, x - size, y - 1.6 * size, extents.x_advance + 2 * size, 2.4 * size);
    cairo_fill(context);
    cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
    cairo_move_to(context, x, y);
    cairo_show_text(context, text.c_str());
    cairo_restore(context);
}

// At the probe tip: every figure, label and export of a channel goes through it.
double voltsOf(const demo::Options &o, uint32_t channel) {
    return demo::channelScale(o, channel).voltsPerDivision();
}

std::string cannotWrite(const std::string &path, const std::string &reason) {
    return "cannot write " + path + ": " + reason;
}

// Takes the error-code overload, so a path that cannot be resolved comes back as it was given
// instead of throwing.
std::string absolutePath(const std::string &path) {
    std::error_code failed;
    const auto absolute = std::filesystem::absolute(path, failed);
    return failed ? path : absolute.lexically_normal().string();
}

}  // namespace

// ----------------------------------------------------------------- instrument

Instrument::Instrument(uint32_t unit, ScopeSim *sim, std::string description,
                       const ScopeDriver *usb)
    : unit_(unit), sim_(sim), description_(std::move(description)), usb_(usb) {}

// Gives null with `error` set when the settings yield no driver. A driver without an answering
// unit still gives an instrument, so that the viewer can start and wait for the unit to appear.
std::unique_ptr<Instrument> Instrument::openUsb(const std::string &settings,
                                                const std::string &source,
                                                const demo::Options &options, std::string &error) {
    const ScopeDriver *table = usb::driver(settings, error);
    if (!table) {
        error = "USB settings from " + source + ": " + error;
        return nullptr;
    }
    // Must come before the search: sdSearchDevice reaches the units through the driver set here.
    scopelinkSetDriver(table);
    const std::string name = "USB (settings from " + source + ")";
    for (uint32_t unit = 0; unit < SCOPE_UNIT_COUNT; ++unit) {
        // A unit asked for in the options is the only one tried; otherwise the first that answers
        // is taken.
        if (options.unit && *options.unit != unit) continue;
        if (sdSearchDevice(unit) == 1) {
            return std::unique_ptr<Instrument>(
                new Instrument(unit, nullptr, "unit " + std::to_string(unit) + ", " + name, table));
        }
    }
    // Nothing answered: stand for the unit asked for, or unit 0, which checkConnection() will go
    // on asking for. The description carries the driver's status as the reason.
    return std::unique_ptr<Instrument>(
        new Instrument(options.unit.value_or(0), nullptr,
                       name + ": no unit answers: " + usb::status(table), table));
}

// Unless the simulator is asked for, USB settings come first, then a unit that already answers,
// and the simulator last. Null means that `error` says why.
std::unique_ptr<Instrument> Instrument::open(SourceChoice choice, const demo::Options &options,
                                             std::string &error) {
    if (choice != SourceChoice::Simulator) {
        std::string unreadable;
        const std::optional<usb::FoundSettings> found = usb::loadSettings(unreadable);
        if (found) return openUsb(found->text, found->source, options, error);
        // Settings that exist but cannot be read are an error even when USB was not demanded;
        // falling back to the simulator would hide the reason.
        if (!unreadable.empty()) {
            error = "USB settings: " + unreadable + " cannot be read";
            return nullptr;
        }
        if (choice == SourceChoice::Usb) {
            error = std::string("--usb: no USB configuration; looked in ") + usb::placesLooked();
            return nullptr;
        }
    }
    const bool forceSimulator = choice == SourceChoice::Simulator;
    if (!forceSimulator) {
        // No driver is set on this path, and the instrument made here holds neither a simulator
        // nor a table, so its destructor leaves the link as it is.
        for (uint32_t unit = 0; unit < SCOPE_UNIT_COUNT; ++unit) {
            if (options.unit && *options.unit != unit) continue;
            if (sdSearchDevice(unit) == 1) {
                return std::unique_ptr<Instrument>(
                    new Instrument(unit, nullptr, "unit " + std::to_string(unit)));
            }
        }
    }
    const uint32_t unit = options.unit.value_or(0);
    // The simulator becomes the link's driver only after it has taken its signals. On a refusal it
    // can therefore be destroyed at once, with nothing in the link pointing to it.
    ScopeSim *sim = scopesimCreate();
    if (unit != 0) scopesimPlug(sim, unit, 1);
    if (const char *refused = demo::attachSignals(sim, unit, options)) {
        error = std::string(refused) + ": the simulator refuses this signal";
        scopesimDestroy(sim);
        return nullptr;
    }
    scopesimSetHighSpeed(sim, unit, options.fullSpeed ? 0 : 1);
    scopelinkSetDriver(scopesimDriver(sim));
    const std::string why = forceSimulator ? "--sim" : "no unit found";
    return std::unique_ptr<Instrument>(
        new Instrument(unit, sim, "simulator, unit " + std::to_string(unit) + " (" + why + ")"));
}

// The driver leaves the link before the simulator is destroyed or the table released; the other
// order would leave the link with a driver that is gone. An instrument that set no driver does
// nothing here.
Instrument::~Instrument() {
    if (!sim_ && !usb_) return;
    scopelinkSetDriver(nullptr);
    if (sim_) scopesimDestroy(sim_);
    if (usb_) usb::release(usb_);
}

// Seconds on the clock that paces the roll. The simulator counts nanoseconds, so 2500000000
// becomes 2.5; a real unit uses the host's steady clock, whose start is arbitrary, so only
// differences between two readings mean anything.
double Instrument::now() const {
    if (sim_) return static_cast<double>(scopesimNow(sim_)) * 1e-9;
    const auto since = std::chrono::steady_clock::now().time_since_epoch();
    return std::chrono::duration<double>(since).count();
}

// ----------------------------------------------------------------- producer

FrameProducer::FrameProducer(Instrument &instrument, const Settings &initial)
    : instrument_(instrument), settings_(initial) {
    // Sized once for the longest use, because the SDK calls get bare pointers and cannot grow the
    // buffers. Shorter records leave the rest unused, so readers cut the buffer to samplesRead().
    for (auto &buffer : record_) buffer.assign(kChannelBuffer, 0);
    for (auto &buffer : rollBuffers_) buffer.assign(SCOPE_ROLL_VALUES, 0);
}

// The list is rebuilt only when the channel mode, record length or trigger source changes. A
// rebuild makes a new vector, so frames already handed out keep theirs. If a label comes to depend
// on another setting, that setting must join the tuple, or the list goes stale.
std::shared_ptr<const std::vector<std::string>> FrameProducer::labelsInForce() {
    const demo::Options o = captureOptions(settings_);
    const std::tuple<uint16_t, bool, uint16_t> inForce{o.channelMode, o.longRecord,
                                                       o.triggerSource};
    if (!labels_ || inForce != labelsFor_) {
        labels_ = std::make_shared<const std::vector<std::string>>(timebaseLabels());
        labelsFor_ = inForce;
    }
    return labels_;
}

// One label for each timebase, in order, so that an entry's index is the timebase itself. The text
// is worked out as if the current settings ran at that timebase.
std::vector<std::string> FrameProducer::timebaseLabels() const {
    std::vector<std::string> labels;
    for (uint16_t timebase = 0; timebase < SCOPE_TIMEBASE_COUNT; ++timebase) {
        std::string label = std::to_string(timebase) + ": ";
        if (timebase >= SCOPE_FIRST_SLOW_TIMEBASE) {
            label += "roll";
        } else {
            demo::Options o = captureOptions(settings_);
            o.timebase = timebase;
            label +=
                demo::timePerDivisionText(demo::screenTime(o, demo::captureRate(o, nullptr, 0)));
        }
        labels.push_back(label);
    }
    return labels;
}

// Runs between frames: it changes the settings and leaves notices, exports and flags for the next
// produce() to deliver.
void FrameProducer::apply(const Message &message) {
    // Counted for every message, refused ones too. The new count makes the next frame redraw and
    // measure at once, so no case below has to ask for that.
    ++handled_;
    using Kind = Message::Kind;
    switch (message.kind) {
    case Kind::Settings: settings_ = message.settings; break;
    // acquire() stops the run after a single capture, and the same settings may be sent again.
    // Without rearm_ the unit would look programmed already and no new capture would be started.
    case Kind::Single:
        settings_ = message.settings;
        settings_.sweep = Sweep::Single;
        settings_.running = true;
        rearm_ = true;
        break;
    case Kind::Autoset: autoset(); break;
    case Kind::ExportPng:
    case Kind::ExportCsv:
    case Kind::ExportPdf:
    case Kind::ExportNpz: exportTo(message); break;
    case Kind::StoreReference:
        // The trace comes from the content of the last frame, that is, from what the user sees. On
        // success the reference is in settings_, which the window does not have yet; adopt_ tells
        // it to take the settings of the next frame.
        notice_ = storeReference(settings_, lastContent_, message.slot, message.channel);
        if (notice_.empty()) {
            notice_ = "stored " + std::string(demo::kChannelNames[message.channel]) + " as " +
                      demo::referenceName(message.slot);
            adopt_ = true;
        }
        break;
    case Kind::Plug:
    case Kind::Unplug:
        if (!instrument_.simulator()) {
            notice_ = "only the simulator can be unplugged from here";
            break;
        }
        // This moves only the simulated plug. connected_ is left alone, because checkConnection()
        // finds the change as it would with a real unit.
        scopesimPlug(instrument_.simulator(), instrument_.unit(),
                     message.kind == Kind::Plug ? 1 : 0);
        notice_ =
            message.kind == Kind::Plug ? "simulator: unit plugged in" : "simulator: unit unplugged";
        break;
    }
}

// Compares what the unit is programmed with. Display choices such as interpolation and the FFT
// window are left out, so changing them keeps the capture. The sweep is left out as well, since
// acquire() hands it over with each poll. A new option that programme() sends must be added here,
// or changing it would not reach the unit.
bool FrameProducer::sameCapture(const demo::Options &a, const demo::Options &b) const {
    return a.ch1Volt == b.ch1Volt && a.ch2Volt == b.ch2Volt && a.ch1Ac == b.ch1Ac &&
           a.ch2Ac == b.ch2Ac && a.ch1Position == b.ch1Position && a.ch2Position == b.ch2Position &&
           a.timebase == b.timebase && a.channelMode == b.channelMode &&
           a.triggerSource == b.triggerSource && a.slope == b.slope &&
           a.triggerPosition == b.triggerPosition && a.triggerLevel == b.triggerLevel &&
           a.longRecord == b.longRecord;
}

// The unit as the settings want it, as the demo's SDK half programmes it; a
// new capture starts.
void FrameProducer::programme() {
    const uint32_t unit = instrument_.unit();
    const demo::Options o = captureOptions(settings_);
    // Read first, because sdSetOffset below takes these levels; acquire() and autoset() pass the
    // same array on later.
    sdGetChannelLevel(unit, levels_.data(), SCOPE_LEVEL_ENTRIES);
    sdInitLevelRange(unit);
    setup_ = demo::applicationSetup(o);
    trigger_ = {0, 0, 0, static_cast<uint16_t>(settings_.sweep), o.slope};
    positions_ = demo::channelPositions(o);
    sdSetVoltageAndCoupling(unit, o.ch1Volt, o.ch2Volt, demo::couplingCode(o.ch1Ac),
                            demo::couplingCode(o.ch2Ac), o.triggerSource);
    sdSetFilt(unit, &trigger_);
    sdSetOffset(unit, &positions_, o.ch1Volt, o.ch2Volt, o.triggerSource, levels_.data());
    sdSetTriggerAndSampleRate(unit, trigger_.triggerSlope, &setup_, trigger_.triggerFilter);
    sdCaptureStart(unit);
    sdTriggerEnabled(unit);
    // What produce() compares the next frame's settings with; it is set once all calls have been
    // made.
    programmed_ = o;
    // A new programming also empties the roll, whose old steps were taken with other ranges or
    // positions.
    resetRoll();
}

// Puts the roll back to its start: no steps, a flat ground line, and timing whose zeros make
// roll() send its starting poll first.
void FrameProducer::resetRoll() {
    const demo::Options o = captureOptions(settings_);
    const bool simulated = instrument_.simulator() != nullptr;
    double interval = demo::kSimulatorRollInterval;
    if (!simulated) {
        // A unit's roll runs on the host's clock, a division of the SDK's
        // time per division in the 50 steps of a division.
        interval = demo::displaySampling(o).secondsPerDivision.value_or(1.0);
    }
    timing_ = {instrument_.now(), interval, 0.0, 0.0};
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        // Samples count from the opposite end to positions, hence the subtraction: a channel
        // without steps yet shows a line at its own 0 V.
        const auto ground = static_cast<uint16_t>(SCOPE_SAMPLE_MAX - demo::positionOf(o, channel));
        std::fill(rollBuffers_[channel].begin(), rollBuffers_[channel].end(), ground);
    }
    rollSteps_ = 0;
}

// Polls until a capture is read or the frame's share of polls is used up. True means that record_
// holds a new capture and captured_ its settings; false leaves captured_ as it was, and the next
// frame tries again.
bool FrameProducer::acquire() {
    const uint32_t unit = instrument_.unit();
    const demo::Options o = captureOptions(settings_);
    // Refreshed each frame, so that a change of sweep takes effect without programming the unit
    // again.
    trigger_.sweepMode = static_cast<uint16_t>(settings_.sweep);
    const uint32_t arm = settings_.sweep == Sweep::Single ? 1 : 0;
    for (int poll = 0; poll < kPollsPerFrame; ++poll) {
        const uint16_t result =
            sdGetData(unit, o.ch1Volt, o.ch2Volt, record_[0].data(), record_[1].data(), &setup_,
                      &trigger_, &positions_, levels_.data(), arm);
        // A poll answers 1; a read answers the alternate toggle, 0 here.
        if (result == 1) continue;
        // Kept with the samples: scaling, measuring and exporting must use the ranges of the
        // capture, even after the controls have moved on.
        captured_ = o;
        capturedAt_ = std::chrono::system_clock::now();
        waitingPolls_ = 0;
        // A single capture ends the run here. The window still believes it is running, so adopt_
        // makes it take over the stop.
        if (settings_.sweep == Sweep::Single) {
            settings_.running = false;
            adopt_ = true;
        }
        return true;
    }
    // Adds up over frames, 192 after three without a capture; above zero, stateText() reports the
    // wait.
    waitingPolls_ += kPollsPerFrame;
    return false;
}

// Moves the roll on by the steps that are due, at most kRollStepsPerFrame. On the simulator it
// sleeps from step to step; on a unit it takes what is due and leaves the rest to later frames.
// True when at least one step came.
bool FrameProducer::roll() {
    const uint32_t unit = instrument_.unit();
    const bool simulated = instrument_.simulator() != nullptr;
    const auto poll = [&] {
        sdGetScrollData(unit, &setup_, &positions_, &timing_, 0, 0, record_[0].data(),
                        record_[1].data(), rollBuffers_[0].data(), rollBuffers_[1].data(), 0, 0, 0);
    };
    if (timing_.started != 1.0) {
        timing_.now = instrument_.now();
        poll();  // starts the record
    }
    // With 50 steps to an interval, an interval of 1 s makes a step of 20 ms.
    const double step = timing_.interval / demo::kRollStepsPerInterval;
    uint32_t steps = 0;
    // Ends on either limit: enough steps, or too many polls. The second matters when polls go by
    // without a step.
    for (int polls = 0; steps < kRollStepsPerFrame && polls < kRollPollsPerFrame; ++polls) {
        // The time left until the next step is due, with a small delay added so that the poll does
        // not come just before it.
        const double wait = timing_.lastStep + step + demo::kRollPollDelay - instrument_.now();
        if (wait > 0) {
            // The simulator's clock moves only when asked; a unit's step
            // comes in a later frame.
            if (!simulated) break;
            // Rounded up to whole milliseconds, since a shorter sleep would wake before the step:
            // 0.0203 s becomes 21 ms.
            scopelinkSleep(static_cast<uint32_t>(std::ceil(wait * 1000)));
        }
        timing_.now = instrument_.now();
        // The poll reports a step only by moving lastStep, so the old value is kept to compare
        // with.
        const double before = timing_.lastStep;
        poll();
        if (timing_.lastStep != before) ++steps;
    }
    // Counts on past the size of the buffers; whoever turns it into a number of samples caps it at
    // SCOPE_ROLL_VALUES.
    rollSteps_ += steps;
    if (steps) {
        captured_ = captureOptions(settings_);
        capturedAt_ = std::chrono::system_clock::now();
    }
    return steps > 0;
}

// sdGetData and sdGetScrollData say nothing of a unit that went away: a
// frame without news asks whether the unit is still there.
void FrameProducer::checkConnection() {
    // While disconnected, produce() neither programmes nor captures, so no frame is fresh and this
    // runs each time: it is how connected_ becomes true again.
    const bool present = sdSearchDevice(instrument_.unit()) == 1;
    if (present && !connected_) programmed_.reset();  // plugged back in: a power cycle
    connected_ = present;
}

// Samples per second of the shown record, or nothing before the first capture. A roll takes one
// sample a step, so with 50 steps in an interval of 0.5 s the rate is 100.
std::optional<double> FrameProducer::recordRate() const {
    if (!captured_) return std::nullopt;
    if (captured_->timebase >= SCOPE_FIRST_SLOW_TIMEBASE)
        return demo::kRollStepsPerInterval / timing_.interval;
    return demo::captureRate(*captured_, nullptr, instrument_.unit()).perSecond;
}

// The roll's counterpart of content(): it draws from the roll buffers and the settings in force,
// and needs no capture, as the buffers start out as ground lines.
demo::PictureContent FrameProducer::rollContent() const {
    const demo::Options o = captureOptions(settings_);
    demo::PictureContent content;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        content.positions[channel] = demo::positionOf(o, channel);
        if (!demo::digitised(o, channel)) continue;
        demo::Trace trace{};
        // The oldest value is left out, so the trace takes one value fewer than the buffer holds.
        std::copy(rollBuffers_[channel].begin() + 1, rollBuffers_[channel].end(), trace.begin());
        content.traces[channel] = trace;
        // New steps are at the end of the buffer. After 3 steps only the last 3 values are
        // checked, so the ground fill before them never counts as samples.
        const std::size_t filled = std::min<std::size_t>(rollSteps_, SCOPE_ROLL_VALUES);
        content.overRange[channel] =
            demo::overRangeOf(std::span(rollBuffers_[channel]).last(filled));
    }
    content.settings = demo::settingsLines(o, {recordRate(), false});
    const auto time =
        demo::timeLines(demo::rollScreenTime(timing_.interval), demo::displaySampling(o));
    demo::markOverRange(content.settings, content.overRange);
    // The lines were written for a normal capture; those that mean something else in a roll are
    // replaced by label. A label that matches nothing changes nothing, so these words must stay
    // the same as those settingsLines() and timeLines() use.
    for (demo::SettingsLine &line : content.settings) {
        if (line.label == "display") line.value = "roll, " + std::to_string(rollSteps_) + " steps";
        if (line.label == "record") line.value = "one sample a step";
        for (const demo::SettingsLine &t : time)
            if (line.label == t.label) line.value = t.value;
    }
    content.trigger = demo::triggerMark(o);
    content.triggerSource = o.triggerSource;
    return content;
}

// What the picture shows, before cursors and features. The traces use the settings of their
// capture, while the text and the marks use the settings in force, so the two can differ until a
// new capture arrives.
demo::PictureContent FrameProducer::content() const {
    if (rollMode(settings_)) return rollContent();
    const demo::Options shown = captureOptions(settings_);
    demo::PictureContent content;
    if (captured_) {
        // A copy, so that the display choices set below do not alter the record of how the capture
        // was made.
        demo::Options o = *captured_;
        // What only the display does follows the controls at once.
        o.interpolation = shown.interpolation;
        o.fftWindow = shown.fftWindow;
        content = demo::pictureContent(o, record_[0], record_[1], {recordRate(), false});
    } else {
        // Without a capture there are no traces, but the channels' 0 V positions can still be
        // shown.
        for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel)
            content.positions[channel] = demo::positionOf(shown, channel);
    }
    // The text and the marks show the settings in force; the trigger marker
    // sits on the capture's crossing while the capture has those settings.
    content.settings = demo::settingsLines(shown, demo::captureRate(shown, nullptr, 0));
    // The trigger source may be something other than a channel, so its range is checked before it
    // serves as an index into captured_ and record_. When one of these conditions fails, the mark
    // gets an empty span and is placed without samples.
    const bool sourceShown = captured_ && shown.triggerSource < SCOPE_CHANNEL_COUNT &&
                             sameCapture(*captured_, shown) &&
                             demo::digitised(*captured_, shown.triggerSource);
    demo::markOverRange(content.settings, content.overRange);
    content.trigger = demo::triggerMark(
        shown, sourceShown ? std::span<const uint16_t>(record_[shown.triggerSource])
                           : std::span<const uint16_t>());
    content.triggerSource = shown.triggerSource;
    // Zoom works on a stopped capture only. It comes last because it reworks the content built
    // above, taking the detail from the whole records and the width of the screen.
    if (captured_ && !settings_.running && settings_.zoom != demo::Zoom{})
        demo::applyZoom(content, *captured_, settings_.zoom, record_[0], record_[1],
                        {recordRate(), false},
                        demo::screenLayout(settings_.screenSize).screen.width);
    return content;
}

// Measures the channels that are both switched on and digitised; the others stay empty in their
// slots, so the index is still the channel. Without a capture the frame's measurements are left
// untouched.
void FrameProducer::measure(Frame &frame) const {
    if (!captured_) return;
    const demo::Options &o = *captured_;
    const bool rolling = o.timebase >= SCOPE_FIRST_SLOW_TIMEBASE;
    std::array<std::optional<demo::ChannelSamples>, SCOPE_CHANNEL_COUNT> channels;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!settings_.channelOn[channel] || !demo::digitised(o, channel)) continue;
        const demo::Extent extent =
            settings_.measureWholeRecord ? demo::Extent::Record : demo::Extent::Screen;
        // The window is either the part on the screen or the whole record, as the settings ask.
        const demo::SampleWindow window = demo::measuredWindow(o, extent, demo::samplesRead(o));
        std::span<const uint16_t> samples =
            std::span(record_[channel]).subspan(window.start, window.length);
        // A roll has no record to cut a window from: the steps taken so far replace it, whichever
        // extent was chosen. Zero steps give an empty span.
        if (rolling) {
            const std::size_t filled = std::min<std::size_t>(rollSteps_, SCOPE_ROLL_VALUES);
            samples = std::span(rollBuffers_[channel]).last(filled);
        }
        channels[channel] =
            demo::ChannelSamples{samples, demo::positionOf(o, channel), voltsOf(o, channel)};
    }
    frame.measurements = demo::measureChannels(channels, recordRate());
}

// Draws the chosen view and reports in `screen` the area it plotted in. Text that explains a
// missing picture is gathered in `message` and drawn last, over everything else.
Image FrameProducer::draw(const demo::PictureContent &content, demo::Box &screen) {
    const demo::PictureSize size = settings_.screenSize;
    // The common case, traces from a connected unit, goes to layers_. When that gives no image,
    // the picture is drawn in full below. A disconnected unit always takes the full path, because
    // its message must be painted on top.
    if (settings_.view == View::Traces && connected_) {
        screen = demo::screenLayout(size).screen;
        if (Image kept = layers_.draw(size, content)) return kept;
    }
    Image image = makeImage(size);
    cairo_t *context = cairo_create(image.get());
    const demo::ScreenLayout layout = demo::screenLayout(size);
    screen = layout.screen;
    std::string message;
    switch (settings_.view) {
    case View::Traces: demo::drawScopePicture(context, size, content); break;
    case View::Xy:
        demo::paintBackground(context, demo::kScreenBackground);
        demo::drawGraticule(context, layout.geometry);
        // Both channels must have XY data and be switched on; otherwise the empty graticule stays
        // and the message says what is needed.
        if (content.xy[0] && content.xy[1] && settings_.channelOn[0] && settings_.channelOn[1]) {
            demo::drawXyPicture(context, size, content);
        } else {
            message = "XY needs both channels on and a capture";
        }
        break;
    case View::Spectrum: {
        const uint32_t channel = settings_.spectrumChannel;
        std::optional<demo::Spectrum> spectrum;
        const std::optional<double> rate = recordRate();
        // A roll has too few samples, and a channel that was not digitised has none; either leaves
        // `spectrum` empty and leads to the message.
        if (captured_ && !rollMode(settings_) && demo::digitised(*captured_, channel) && rate) {
            // The frequency comes from the whole record and serves only to choose the number of
            // bins; the spectrum itself is computed from the samples on the screen.
            const std::optional<double> frequency =
                demo::summarize(std::span(record_[channel]).first(demo::samplesRead(*captured_)),
                                demo::positionOf(*captured_, channel), voltsOf(*captured_, channel),
                                rate, false)
                    .frequency;
            spectrum = demo::channelSpectrum(
                demo::screenSamples(record_[channel]), demo::positionOf(*captured_, channel),
                voltsOf(*captured_, channel), settings_.scope.fftWindow,
                demo::spectrumBinCount(frequency, *rate), *rate);
            if (spectrum) spectrum->channel = channel;
        }
        if (spectrum) {
            std::vector<demo::SettingsLine> lines{
                {"channel", demo::kChannelNames[channel], channel}};
            const auto more = demo::spectrumSettingsLines(*spectrum, voltsOf(*captured_, channel));
            lines.insert(lines.end(), more.begin(), more.end());
            demo::drawSpectrumPicture(context, size, *spectrum, lines);
            // The spectrum's plot lies elsewhere than the trace screen, so the area reported to
            // the caller changes with it.
            screen = demo::spectrumLayout(size).plot;
        } else {
            demo::paintBackground(context, demo::kScreenBackground);
            demo::drawGraticule(context, layout.geometry);
            message = rollMode(settings_) ? "no spectrum in roll mode: it needs 10240 samples"
                                          : "no spectrum: no capture of " +
                                                std::string(demo::kChannelNames[channel]);
        }
        break;
    }
    }
    // Replaces a message of the view: that the unit is gone matters more than why a view is empty.
    // The last capture stays visible behind it.
    if (!connected_) {
        message = "unit " + std::to_string(instrument_.unit()) +
                  " disconnected: waiting for it to come back";
    }
    if (!message.empty())
        drawMessage(context, layout.screen, message,
                    connected_ ? demo::kTextColour : kWarningColour);
    // The context is released first, then the flush completes any pending drawing, so that the
    // image can be read outside cairo.
    cairo_destroy(context);
    cairo_surface_flush(image.get());
    return image;
}

// Runs the SDK's autoset, then refines it: a measuring capture places the swings and shows whether
// a period was really found. settings_ takes the result only at the end, so a failure leaves the
// user's settings as they were.
void FrameProducer::autoset() {
    if (!connected_) {
        notice_ = "autoset: no unit";
        return;
    }
    const demo::Options given = captureOptions(settings_);
    const demo::AutosetResult result = demo::runAutoset(instrument_.unit(), given, levels_);
    demo::Options chosen = demo::withAutoset(given, result);
    const bool measured = placeSwings(chosen);
    const uint32_t lead = demo::leadChannel(chosen, result.settings);
    // Checked only when the measuring capture came. Without one there is nothing to check, and the
    // result is adopted with the positions it was given.
    if (measured &&
        !demo::autosetFoundPeriod(chosen, result.settings,
                                  std::span(record_[lead]).first(demo::samplesRead(chosen)))) {
        // The unit and record_ now hold the measuring capture, not the user's. Dropping both makes
        // the next frame programme the kept settings and stops the old samples from being shown
        // under them.
        programmed_.reset();
        captured_.reset();
        notice_ = demo::kAutosetFoundNoPeriod;
        return;
    }
    settings_.scope = chosen;
    // Autoset leaves its own trigger levels; the level follows the new source.
    settings_.scope.triggerLevel.reset();
    settings_.running = true;
    // Single sweep would stop after one capture, so it becomes auto; auto and normal stay as they
    // are.
    if (settings_.sweep == Sweep::Single) settings_.sweep = Sweep::Auto;
    programmed_.reset();
    captured_.reset();
    adopt_ = true;
    const demo::ScreenTime time = demo::screenTime(chosen, demo::captureRate(chosen, nullptr, 0));
    notice_ = "autoset: " + std::string(demo::kChannelNames[chosen.triggerSource]) +
              " trigger, timebase " + std::to_string(chosen.timebase) + " (" +
              demo::timePerDivisionText(time) + "), CH1 " + formatVolts(voltsOf(chosen, 0)) +
              "/div, CH2 " + formatVolts(voltsOf(chosen, 1)) + "/div";
}

// Autoset keeps the positions it was given; the viewer then moves each
// digitised channel so that its swing, measured in one capture at the chosen
// ranges, lies on the screen. Without that capture the positions stay (and
// the result is false).
bool FrameProducer::placeSwings(demo::Options &chosen) {
    // Writes positions into `chosen` only after a capture. Its samples were taken with 0 V at the
    // centre, which is why the centre is passed below as the position the swing was measured at.
    if (!captureAtCentre(chosen)) return false;
    // Mode 2 digitises both channels; swingTarget() is told, as the target for a swing can depend
    // on sharing the screen.
    const bool both = chosen.channelMode == 2;
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!demo::digitised(chosen, channel)) continue;
        const Swing swing = swingOf(std::span(record_[channel]).first(demo::samplesRead(chosen)));
        const uint16_t position =
            positionForSwing(swing, kScreenCentrePosition, swingTarget(channel, both));
        (channel == 0 ? chosen.ch1Position : chosen.ch2Position) = position;
    }
    return true;
}

// One capture at the chosen settings with both 0 V lines at the centre, where
// the readout clips neither side of a swing that fits the screen; auto sweep
// forces it when nothing triggers. False when no capture came.
bool FrameProducer::captureAtCentre(const demo::Options &chosen) {
    // programme() and acquire() work from settings_, so the measuring settings are lent to it and
    // the user's put back afterwards, whether or not a capture came. Returning before that would
    // leave the user with the measuring settings.
    const Settings kept = settings_;
    settings_.scope = chosen;
    settings_.scope.ch1Position = kScreenCentrePosition;
    settings_.scope.ch2Position = kScreenCentrePosition;
    settings_.scope.triggerLevel.reset();
    settings_.sweep = Sweep::Auto;
    settings_.running = true;
    programme();
    bool captured = false;
    // At most 16 rounds of 64 polls, 1024 in all, within one message; the first capture ends it.
    for (int attempt = 0; attempt < kMeasuringAcquisitions && !captured; ++attempt)
        captured = acquire();
    settings_ = kept;
    // The unit still holds the lent settings, so the next frame must programme it again. captured_
    // is left describing this capture, and autoset() drops it when done. The poll count is cleared
    // so that these polls do not show as waiting for a trigger.
    programmed_.reset();
    waitingPolls_ = 0;
    return captured;
}

// Each export says what it wrote in the notice, and its result goes with the
// next frame, so that the window can tell a failed one from the others.
void FrameProducer::exportTo(const Message &message) {
    using Kind = Message::Kind;
    // An empty text means success for each writer. The default case is the PDF report, made from
    // the content of the last frame.
    std::string error;
    uint32_t rows = 0;
    switch (message.kind) {
    case Kind::ExportPng: error = exportPng(message.path); break;
    case Kind::ExportCsv: error = exportCsv(message.path, rows); break;
    case Kind::ExportNpz: error = exportNpz(message.path); break;
    default: error = demo::writeReportPage(message.path, lastContent_); break;
    }
    if (!error.empty()) {
        notice_ = error;
    } else {
        notice_ = "wrote " + absolutePath(message.path);
        if (message.kind == Kind::ExportCsv) notice_ += " (" + std::to_string(rows) + " rows)";
    }
    // Failed exports are queued as well, with their error, and several may gather before the next
    // frame takes them.
    exports_.push_back({message.kind, message.path, error});
}

// Writes the picture of the last frame as it was shown, including a message drawn over it.
std::string FrameProducer::exportPng(const std::string &path) const {
    if (!lastImage_) return cannotWrite(path, "no frame drawn yet");
    const cairo_status_t status = cairo_surface_write_to_png(lastImage_.get(), path.c_str());
    return status == CAIRO_STATUS_SUCCESS ? std::string()
                                          : cannotWrite(path, cairo_status_to_string(status));
}

// Needs a capture: captured_ is read unchecked, so callers test it first. The columns are views
// into the sample buffers and hold good only until the next capture or roll step overwrites them.
FrameProducer::ExportColumns FrameProducer::exportColumns() const {
    const demo::Options &o = *captured_;
    const bool rolling = o.timebase >= SCOPE_FIRST_SLOW_TIMEBASE;
    ExportColumns columns{};
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        // A channel that was not digitised keeps its position and scale but has no samples.
        columns.channels[channel] = {{}, demo::positionOf(o, channel), voltsOf(o, channel)};
        if (!demo::digitised(o, channel)) continue;
        columns.channels[channel].samples =
            rolling ? std::span<const uint16_t>(rollBuffers_[channel])
                    : std::span<const uint16_t>(record_[channel]).first(demo::samplesRead(o));
    }
    // The longer column sets the rows, since one channel may be empty. In a roll of 500 rows, time
    // zero is then row 499.
    columns.rows = static_cast<uint32_t>(
        std::max(columns.channels[0].samples.size(), columns.channels[1].samples.size()));
    // A roll's newest sample is its last: the time counts back from it.
    columns.zero = rolling ? columns.rows - 1 : demo::triggerIndex(o.triggerPosition, columns.rows);
    return columns;
}

// Like exportColumns(), to be called only with a capture present.
demo::ExportInfo FrameProducer::exportInfo() const {
    return {demo::setupOf(*captured_), recordRate(), capturedAt_, instrument_.description()};
}

std::string FrameProducer::exportCsv(const std::string &path, uint32_t &rows) const {
    if (!captured_) return cannotWrite(path, "no capture to write yet");
    const ExportColumns columns = exportColumns();
    rows = columns.rows;
    // Cleared first, so that an error left over from an earlier call is not given as the reason.
    // If the write fails and errno is still 0, the general text is used.
    errno = 0;
    if (!demo::writeCsv(path, columns.channels[0], columns.channels[1], recordRate(), columns.zero,
                        demo::csvMetadataLines(exportInfo())))
        return cannotWrite(path,
                           errno != 0 ? std::strerror(errno) : "the file could not be written");
    return {};
}

std::string FrameProducer::exportNpz(const std::string &path) const {
    if (!captured_) return cannotWrite(path, "no capture to write yet");
    const ExportColumns columns = exportColumns();
    return demo::writeCaptureNpz(path, exportInfo(), columns.channels[0], columns.channels[1],
                                 columns.zero);
}

// The order of the tests is their priority: a lost connection hides a stop, and a stop hides
// rolling or waiting.
std::string FrameProducer::stateText(bool fresh) const {
    if (!connected_) return "disconnected";
    if (!settings_.running)
        return settings_.sweep == Sweep::Single && captured_ ? "stopped (single capture)"
                                                             : "stopped";
    if (rollMode(settings_)) return "rolling";
    // A fresh frame is never called waiting; without one, polls that went by in vain mean that no
    // trigger came.
    if (!fresh && waitingPolls_ > 0) return "waiting for trigger";
    return "running, " + sweepWords().at(static_cast<std::size_t>(settings_.sweep)) + " sweep";
}

// Without a clock nothing is paced: the picture is drawn and measured on every call.
std::shared_ptr<const Frame> FrameProducer::produce() { return produce(std::nullopt); }

std::shared_ptr<const Frame> FrameProducer::produce(double clock) {
    return produce(std::optional<double>(clock));
}

// One frame, in a fixed order: programme, capture, average, check the connection, draw, measure.
// Each step uses what the earlier ones left in the members.
std::shared_ptr<const Frame> FrameProducer::produce(std::optional<double> clock) {
    auto frame = std::make_shared<Frame>();
    bool fresh = false;
    if (connected_) {
        const demo::Options wanted = captureOptions(settings_);
        // Three reasons to programme: nothing valid is in the unit, a capture setting changed, or
        // a single capture was asked for again.
        if (!programmed_ || !sameCapture(*programmed_, wanted) || rearm_) {
            programme();
            rearm_ = false;
            waitingPolls_ = 0;
        }
        // Before the capture, so that averages of other settings are started over before new
        // samples are folded in.
        features_.follow(settings_);
        if (settings_.running) fresh = rollMode(settings_) ? roll() : acquire();
        // The average replaces the samples in record_, so it must come before the drawing and
        // measuring below, which read them there.
        if (fresh && !rollMode(settings_)) features_.average(*captured_, record_);
    }
    // A fresh capture is taken as a sign that the unit is there. Roll steps are not, so a roll
    // asks in every frame.
    if (!fresh || rollMode(settings_)) checkConnection();
    if (!connected_) programmed_.reset();
    // needed() stands first on purpose: it remembers what was drawn, and behind the other tests it
    // would be skipped whenever one of them is true.
    const bool redraw = redraw_.needed({fresh, handled_, connected_}) || !clock || !lastImage_;
    demo::PictureContent content;
    if (redraw) {
        content = this->content();
        if (settings_.view == View::Traces) {
            // The order matters: the cursors are placed, then given the samples shown under them,
            // and only then turned into the readout. The overlays are added last, to finished
            // content.
            content.cursors = cursorView(settings_, content, recordRate());
            if (captured_ && !rollMode(settings_))
                readShownSamples(content.cursors, *captured_, settings_.scope.interpolation,
                                 record_);
            content.cursorReadout = demo::cursorReadout(content.cursors);
            features_.decorate(content, captured_ ? &*captured_ : nullptr, record_, fresh,
                               rollMode(settings_));
        }
        frame->image = draw(content, frame->screen);
        lastScreen_ = frame->screen;
    } else {
        // The picture is the one shown: the window need not paint it again.
        content = lastContent_;
        frame->image = lastImage_;
        frame->screen = lastScreen_;
    }
    frame->featureStatus = features_.status();
    frame->timebaseLabels = labelsInForce();
    frame->cursorReadout = content.cursorReadout;
    // Copied after the capture, so that a single capture's stop is already in the settings the
    // window is told to adopt on the next line.
    frame->settings = settings_;
    frame->adopt = std::exchange(adopt_, false);
    // Without a clock the throttle is not asked and its memory stays as it was.
    if (!clock || measureThrottle_.due(*clock, fresh, handled_)) {
        measure(*frame);
        lastMeasurements_ = frame->measurements;
    } else {
        // The figures of the last measurement go out again, marked as not new.
        frame->measurements = lastMeasurements_;
        frame->measured = false;
    }
    frame->source = instrument_.description();
    frame->connected = connected_;
    frame->state = stateText(fresh);
    // Notice and exports are moved out, so each reaches exactly one frame.
    frame->notice = std::exchange(notice_, {});
    frame->exports = std::exchange(exports_, {});
    frame->handled = handled_;
    frame->number = ++frames_;
    frame->fresh = fresh;
    frame->idle = idle();
    // Kept for what comes between frames: PNG and PDF exports and stored references use these, so
    // they match the frame just handed out. The next unchanged frame reuses them too.
    lastImage_ = frame->image;
    lastContent_ = content;
    return frame;
}

}  // namespace viewer
