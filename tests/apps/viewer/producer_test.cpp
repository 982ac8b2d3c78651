// The frames of the simulated instrument, probed pixel by pixel: the screen
// shows what the settings put there.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "apps/screen/autoset.h"
#include "apps/viewer/frame_producer.h"
#include "common/instrument.h"
#include "tests/apps/viewer/pixels.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;
using testing::Picture;

// For a DC signal the last argument is the level itself: dc(1.0) is later measured with a mean of
// 1 V.
ScopeSimSignal dc(double volts) {
    ScopeSimSignal signal{};
    scopesimSignalInit(&signal, SCOPESIM_DC, 0, volts);
    return signal;
}

// CH1 at +1 V and CH2 at -0.5 V, both at 0.5 V/div: two flat traces whose
// rows follow from the positions alone.
Settings dcSettings() {
    // Positions count from 0 at the top to 255 at the bottom, 32 to a division. CH1 is therefore
    // drawn at 80 - 64 = 16 and CH2 at 176 + 32 = 208. The trigger level 60 lies between them,
    // about 0.31 V on CH1's scale, where neither flat trace crosses it.
    Settings settings;
    settings.scope.ch1 = dc(1.0);
    settings.scope.ch2 = dc(-0.5);
    settings.scope.ch1Position = 80;
    settings.scope.ch2Position = 176;
    settings.scope.triggerPosition = 30;
    settings.scope.triggerLevel = 60;
    return settings;
}

// Runs the producer without a window: a test opens the simulator with its settings, sends messages
// as the window would, and looks at the frames that follow. open must come first, since frames and
// send both go through the producer it makes.
class ViewerProducer : public ::testing::Test {
protected:
    // The instrument is opened with the scope part of the settings, while the producer takes them
    // whole, with the view, sweep and channel switches.
    void open(const Settings &settings) {
        std::string error;
        instrument_ = Instrument::open(SourceChoice::Simulator, settings.scope, error);
        ASSERT_TRUE(instrument_) << error;
        producer_ = std::make_unique<FrameProducer>(*instrument_, settings);
    }
    // Returns the last frame alone and drops those before it. Notices, export results and the
    // adopt flag belong to a particular frame, so a test that looks for one must ask for exactly
    // the right count. A count of 0 would give a null pointer.
    std::shared_ptr<const Frame> frames(int count) {
        std::shared_ptr<const Frame> frame;
        for (int i = 0; i < count; ++i) frame = producer_->produce();
        return frame;
    }
    // What a message changes is seen in the frames produced after it. The default settings stand
    // in for kinds that don't take any: the noise test sends Autoset this way and still finds its
    // own timebase 14 afterwards.
    void send(Message::Kind kind, const Settings &settings = {}, const std::string &path = {}) {
        producer_->apply({kind, settings, path});
    }
    // The row of a flat trace in the middle of the screen.
    static double traceRow(const Frame &frame, demo::Rgb colour) {
        // The column at 55 % of the width lies halfway between the division lines at 50 % and 60
        // %, clear of the centre line and its ticks.
        const Picture picture(frame.image.get());
        const demo::Box &s = frame.screen;
        const auto rows =
            picture.rowsWith(static_cast<int>(s.left + s.width * 0.55), static_cast<int>(s.top),
                             static_cast<int>(s.top + s.height), colour);
        // The rows are in ascending order, so the middle one is the centre of the line's
        // thickness. Without a pixel in the colour the result is -1, which is not a row of the
        // picture.
        return rows.empty() ? -1 : rows[rows.size() / 2];
    }

    // The producer is made from a reference to the instrument. Members are destroyed in reverse
    // order, so declaring the instrument first keeps it alive until the producer is gone.
    std::unique_ptr<Instrument> instrument_;
    std::unique_ptr<FrameProducer> producer_;
};

TEST_F(ViewerProducer, GridTracesAndTriggerMarksLieWhereTheSettingsPutThem) {
    open(dcSettings());
    const auto frame = frames(3);
    ASSERT_TRUE(frame->fresh);
    EXPECT_EQ(frame->source, "simulator, unit 0 (--sim)");
    const Picture picture(frame->image.get());
    const demo::Box &s = frame->screen;
    ASSERT_EQ(picture.width(), 800);
    // The graticule: each division line is dotted down the screen, the
    // middle of a division is not.
    const double division = s.width / 10;
    for (int line = 1; line < 10; ++line) {
        if (line == 5) continue;  // the centre line carries the ticks
        // A dotted line fills just part of its column, hence a share of 0.2 and not nearly 1.
        // Between the lines up to 0.1 is allowed, which leaves room for grid pixels that cross the
        // column.
        EXPECT_GT(testing::gridShare(picture, s, static_cast<int>(s.left + line * division)), 0.2)
            << line;
        EXPECT_LT(
            testing::gridShare(picture, s, static_cast<int>(s.left + (line + 0.5) * division)), 0.1)
            << line;
    }
    // +1 V is two divisions (64 counts) above CH1's 0 V line at position 80;
    // -0.5 V one division below CH2's at 176.
    EXPECT_NEAR(traceRow(*frame, testing::kCh1Colour), testing::positionRow(s, 80 - 64), 3);
    // Position 16 is a sixteenth of the screen's height below its top, and 208 is thirteen
    // sixteenths.
    EXPECT_NEAR(traceRow(*frame, testing::kCh2Colour), testing::positionRow(s, 176 + 32), 3);
    // The trigger (CH1) marks: above the screen at 30 % across, beside it at level 60.
    const int above = static_cast<int>(s.top) - 7;
    // A second probe at 50 % finds no mark, which shows that the colour belongs to the mark and
    // not to a stripe along the whole edge.
    EXPECT_TRUE(picture.is(static_cast<int>(s.left + 0.3 * s.width), above, testing::kCh1Colour));
    EXPECT_FALSE(picture.is(static_cast<int>(s.left + 0.5 * s.width), above, testing::kCh1Colour));
    const int right = static_cast<int>(s.left + s.width) + 5;
    // The same pair of probes for the level: the mark is there at 60 and absent at 150.
    EXPECT_TRUE(
        picture.is(right, static_cast<int>(testing::positionRow(s, 60)), testing::kCh1Colour));
    EXPECT_FALSE(
        picture.is(right, static_cast<int>(testing::positionRow(s, 150)), testing::kCh1Colour));
    // A channel's measurements are optional and so is the value of a quantity. The first is
    // asserted before it is dereferenced; for the second, -99 makes a missing mean fail the
    // comparison.
    ASSERT_TRUE(frame->measurements[0] && frame->measurements[1]);
    EXPECT_NEAR((*frame->measurements[0])[demo::Quantity::Mean].value.value_or(-99), 1.0, 0.02);
    EXPECT_NEAR((*frame->measurements[1])[demo::Quantity::Mean].value.value_or(-99), -0.5, 0.02);
}

TEST_F(ViewerProducer, ControlsMoveTheTraces) {
    Settings settings = dcSettings();
    open(settings);
    frames(2);
    // 1 V/div: +1 V is one division above the 0 V line.
    settings.scope.ch1Volt = 6;
    settings.scope.ch2Position = 100;
    // The message carries the complete settings, not a difference, so the same object is changed
    // step by step and sent again. At 1 V/div CH1 moves to 80 - 32 = 48, and CH2, still at 0.5
    // V/div, to 100 + 32 = 132.
    send(Message::Kind::Settings, settings);
    const auto frame = frames(2);
    EXPECT_NEAR(traceRow(*frame, testing::kCh1Colour), testing::positionRow(frame->screen, 80 - 32),
                3);
    EXPECT_NEAR(traceRow(*frame, testing::kCh2Colour),
                testing::positionRow(frame->screen, 100 + 32), 3);
    // A channel switched off leaves the screen.
    settings.channelOn[1] = false;
    // Index 1 is CH2. Switching it off must remove both its trace and its measurements.
    send(Message::Kind::Settings, settings);
    const auto without = frames(2);
    EXPECT_EQ(Picture(without->image.get()).countIn(without->screen, testing::kCh2Colour), 0);
    EXPECT_FALSE(without->measurements[1]);
}

TEST_F(ViewerProducer, XyAndSpectrumViewsDrawThroughTheirCalls) {
    Settings settings;
    open(settings);
    frames(2);
    settings.view = View::Xy;
    send(Message::Kind::Settings, settings);
    // One frame is enough: a change of view shows in the first frame after the message.
    auto frame = frames(1);
    EXPECT_GT(Picture(frame->image.get()).countIn(frame->screen, testing::kXyColour), 200);
    // The XY picture replaces the traces over time, so nothing in CH1's colour may remain on the
    // screen.
    EXPECT_EQ(Picture(frame->image.get()).countIn(frame->screen, testing::kCh1Colour), 0);
    settings.view = View::Spectrum;
    send(Message::Kind::Settings, settings);
    frame = frames(1);
    // The spectrum is drawn in the channel's colour, so CH1's pixels are back after the XY view
    // had none.
    EXPECT_GT(Picture(frame->image.get()).countIn(frame->screen, testing::kCh1Colour), 100);
}

TEST_F(ViewerProducer, SingleSweepStopsAfterOneCapture) {
    Settings settings;
    open(settings);
    frames(2);
    // The sweep was running before. The message turns it into a single sweep, and the next frame
    // brings the capture together with the stopped state.
    send(Message::Kind::Single, settings);
    const auto captured = frames(1);
    EXPECT_TRUE(captured->fresh);
    // adopt marks a frame whose settings the producer changed by itself, here the sweep and the
    // running flag, so that whoever holds the settings can take them over.
    EXPECT_TRUE(captured->adopt);
    EXPECT_FALSE(captured->settings.running);
    EXPECT_EQ(captured->settings.sweep, Sweep::Single);
    // Frames are still produced after the stop, but without a new capture: fresh is false and the
    // state says why.
    const auto after = frames(1);
    EXPECT_FALSE(after->fresh);
    EXPECT_EQ(after->state, "stopped (single capture)");
}

TEST_F(ViewerProducer, NormalSweepWaitsForATrigger) {
    Settings settings = dcSettings();
    settings.sweep = Sweep::Normal;
    open(settings);
    // A level of 1 V never crosses the trigger level far above it.
    const auto frame = frames(2);
    // Waiting is not a lost unit: the frame has no new capture, yet connected stays true.
    EXPECT_FALSE(frame->fresh);
    EXPECT_EQ(frame->state, "waiting for trigger");
    EXPECT_TRUE(frame->connected);
}

TEST_F(ViewerProducer, AnUnpluggedUnitIsShownAndComesBack) {
    Settings settings;
    open(settings);
    frames(2);
    send(Message::Kind::Unplug);
    // Producing goes on while the unit is away, so the picture can carry the warning.
    const auto gone = frames(2);
    EXPECT_FALSE(gone->connected);
    EXPECT_EQ(gone->state, "disconnected");
    const Picture picture(gone->image.get());
    // The warning in the middle of the screen.
    const demo::Box middle{gone->screen.left, gone->screen.top + gone->screen.height * 0.4,
                           gone->screen.width, gone->screen.height * 0.2};
    EXPECT_GT(picture.countIn(middle, {255, 96, 80}), 50);
    send(Message::Kind::Plug);
    const auto back = frames(3);
    EXPECT_TRUE(back->connected);
    EXPECT_TRUE(back->fresh);
    EXPECT_EQ(Picture(back->image.get()).countIn(middle, {255, 96, 80}), 0);
}

TEST_F(ViewerProducer, AutosetChoosesARangeForTheSignal) {
    Settings settings;
    // The sine swings 2 V from peak to peak, which at 5 V/div is 0.4 of a division.
    settings.scope.ch1Volt = 8;  // 5 V/div: the 1 V sine is a ripple
    settings.scope.ch2Volt = 8;
    settings.scope.timebase = 10;
    open(settings);
    frames(2);
    send(Message::Kind::Autoset);
    // The flag is set on the first frame after autoset and cleared on the second, which still
    // carries the chosen settings and goes on running.
    EXPECT_TRUE(frames(1)->adopt);
    const auto frame = frames(1);
    EXPECT_FALSE(frame->adopt);
    EXPECT_LT(frame->settings.scope.ch1Volt, 8);
    EXPECT_NE(frame->settings.scope.timebase, 10);
    EXPECT_TRUE(frame->settings.running);
    const auto [top, bottom] =
        Picture(frame->image.get()).extent(frame->screen, testing::kCh1Colour);
    // A quarter of the height is two of the eight divisions, five times the ripple's size before
    // autoset.
    EXPECT_GT(bottom - top, frame->screen.height / 4);
}

// The default signals: after autoset CH1 (0.5 V/div) swings four divisions
// and CH2 (0.2 V/div) five; from the positions kept, CH2 ran off the bottom.
TEST_F(ViewerProducer, AutosetPutsEachSwingOnTheScreen) {
    // With 32 counts to a division, CH1's four divisions around 96 cover the positions 32 to 160,
    // and CH2's five around 160 cover 80 to 240. Both fit within 0 to 255 although they overlap.
    Settings settings;
    open(settings);
    frames(2);
    send(Message::Kind::Autoset);
    const auto frame = frames(2);
    const demo::Box &s = frame->screen;
    // bottom is the last row that belongs to the screen, hence the 1 taken off.
    const int top = static_cast<int>(s.top), bottom = static_cast<int>(s.top + s.height) - 1;
    struct Expected {
        demo::Rgb colour;
        double middle;  // the position of the middle of the swing
        double divisions;
    };
    const Expected expected[] = {{testing::kCh1Colour, 96, 4}, {testing::kCh2Colour, 160, 5}};
    for (const Expected &e : expected) {
        const auto [first, last] = Picture(frame->image.get()).extent(s, e.colour);
        // extent gives -1 when the colour is missing, and the comparisons below would mean nothing
        // then.
        ASSERT_GE(first, 0);
        EXPECT_GT(first, top + 2) << "the swing reaches the top edge";
        EXPECT_LT(last, bottom - 2) << "the swing reaches the bottom edge";
        // An eighth of the screen's height is one division, so this checks the swing's size and
        // the next line its middle.
        EXPECT_NEAR(last - first, e.divisions * s.height / 8, 4);
        EXPECT_NEAR((first + last) / 2.0, testing::positionRow(s, e.middle), 3);
    }
    // The ranges are indices: 5 is 0.5 V/div and 4 is 0.2 V/div.
    EXPECT_EQ(frame->settings.scope.ch1Volt, 5u);
    EXPECT_EQ(frame->settings.scope.ch2Volt, 4u);
    ASSERT_TRUE(frame->measurements[1]);
    EXPECT_FALSE(frame->measurements[1]->clipped);
}

// The figures cover what the screen shows: the SDK's window of 10000
// samples of a short record; the whole record when asked.
TEST_F(ViewerProducer, MeasuresTheScreenOrTheWholeRecord) {
    Settings settings;
    open(settings);
    const auto screen = frames(2);
    ASSERT_TRUE(screen->measurements[0]);
    EXPECT_EQ(screen->measurements[0]->samples, 10000u);
    settings.measureWholeRecord = true;
    send(Message::Kind::Settings, settings);
    const auto whole = frames(2);
    ASSERT_TRUE(whole->measurements[0]);
    // The whole record is measured without two of its samples, so the count is the record's size
    // less 2.
    EXPECT_EQ(whole->measurements[0]->samples, SCOPE_SHORT_RECORD_SAMPLES - 2);
    ASSERT_TRUE((*whole->measurements[0])[demo::Quantity::Frequency].value);
    // CH1's default signal repeats at 1 kHz. The value is asserted first because it is
    // dereferenced here.
    EXPECT_NEAR(*(*whole->measurements[0])[demo::Quantity::Frequency].value, 1000, 3);
}

// Noise has a swing but no period: sdAutoset still picks some timebase, at
// which nothing repeats. The viewer says so and keeps what it had.
TEST_F(ViewerProducer, AutosetOnNoiseKeepsTheSettings) {
    Settings settings;
    // Both channels get noise, so that neither can supply a period for autoset to use.
    for (ScopeSimSignal *signal : {&settings.scope.ch1, &settings.scope.ch2})
        scopesimSignalInit(signal, SCOPESIM_NOISE, 0, 1.0);
    // Range 7 differs from the default 5, so settings that were kept can be told from settings
    // that were reset.
    settings.scope.ch1Volt = 7;
    settings.scope.timebase = 14;
    open(settings);
    frames(2);
    send(Message::Kind::Autoset);
    // The notice comes with the first frame after the message, so exactly one frame is taken.
    const auto frame = frames(1);
    EXPECT_EQ(frame->notice, demo::kAutosetFoundNoPeriod);
    EXPECT_EQ(frame->settings.scope.timebase, 14);
    EXPECT_EQ(frame->settings.scope.ch1Volt, 7u);
    // A failed autoset must not stop the sweep: new captures still arrive.
    EXPECT_TRUE(frames(2)->fresh);
}

TEST_F(ViewerProducer, AutosetCentresAChannelAlone) {
    Settings settings;
    settings.channelOn[1] = false;
    // An unusual position, so that any move of CH2 would show.
    settings.scope.ch2Position = 20;
    open(settings);
    frames(2);
    send(Message::Kind::Autoset);
    const auto frame = frames(2);
    const auto [first, last] =
        Picture(frame->image.get()).extent(frame->screen, testing::kCh1Colour);
    // A channel alone is centred at 128, the middle of the screen; with both on, the middles are
    // 96 and 160.
    EXPECT_NEAR((first + last) / 2.0, testing::positionRow(frame->screen, 128), 3);
    // CH2 is not digitised: nothing measured it, so it stays where it was.
    EXPECT_EQ(frame->settings.scope.ch2Position, 20);
}

TEST_F(ViewerProducer, SlowTimebasesRoll) {
    Settings settings = dcSettings();
    settings.scope.timebase = 30;
    open(settings);
    // Four frames bring enough samples to reach the right edge but not to fill the screen, so both
    // ends of the roll can be seen in one picture.
    const auto later = frames(4);
    EXPECT_EQ(later->state, "rolling");
    EXPECT_TRUE(later->fresh);
    // The newest samples enter at the right at +1 V; the left still shows the
    // 0 V line the roll starts from.
    const Picture picture(later->image.get());
    const demo::Box &s = later->screen;
    // The probes lie three columns inside either edge of the screen, away from its border.
    const auto right =
        picture.rowsWith(static_cast<int>(s.left + s.width - 3), static_cast<int>(s.top),
                         static_cast<int>(s.top + s.height), testing::kCh1Colour);
    const auto left = picture.rowsWith(static_cast<int>(s.left + 3), static_cast<int>(s.top),
                                       static_cast<int>(s.top + s.height), testing::kCh1Colour);
    ASSERT_FALSE(right.empty());
    ASSERT_FALSE(left.empty());
    // front is the topmost row of the colour in that column: position 16 for +1 V, and 80 for the
    // 0 V line on the left.
    EXPECT_NEAR(right.front(), testing::positionRow(s, 80 - 64), 3);
    EXPECT_NEAR(left.front(), testing::positionRow(s, 80), 3);
    ASSERT_TRUE(later->measurements[0]);
    // The mean is 1 V although part of the screen still shows 0 V, so the line the roll starts
    // from is not counted as samples.
    EXPECT_NEAR((*later->measurements[0])[demo::Quantity::Mean].value.value_or(-99), 1.0, 0.05);
}

TEST_F(ViewerProducer, ExportsWriteTheScreenTheCaptureAndTheReport) {
    // The process id in the name keeps test runs at the same time out of each other's folder.
    const fs::path folder =
        fs::temp_directory_path() / ("viewer_exports_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    Settings settings;
    open(settings);
    const auto shown = frames(2);
    send(Message::Kind::ExportPng, {}, (folder / "screen.png").string());
    send(Message::Kind::ExportCsv, {}, (folder / "capture.csv").string());
    send(Message::Kind::ExportPdf, {}, (folder / "report.pdf").string());
    // This folder is never created, so the last export fails and its message is the notice checked
    // below.
    send(Message::Kind::ExportCsv, {}, (folder / "missing" / "x.csv").string());
    const auto frame = frames(1);
    EXPECT_NE(frame->notice.find("cannot write"), std::string::npos) << frame->notice;
    const Picture png = Picture::fromPng((folder / "screen.png").string());
    ASSERT_TRUE(png.valid());
    EXPECT_EQ(png.width(), static_cast<int>(shown->settings.screenSize.width));
    // The box comes from the frame shown before the export. It fits the file because the PNG has
    // the width of the viewer's own screen picture.
    EXPECT_GT(png.countIn(shown->screen, testing::kCh1Colour), 100);
    std::ifstream csv(folder / "capture.csv");
    // The "#" lines of the metadata come before the column names.
    std::string header;
    // The loop ends at the first line without a leading "#" and leaves it in header, so the column
    // names are not counted as a row below.
    int metadata = 0;
    while (std::getline(csv, header) && header.rfind('#', 0) == 0) ++metadata;
    EXPECT_GT(metadata, 0);
    EXPECT_EQ(header, "index,time_s,ch1_sample,ch1_volts,ch2_sample,ch2_volts");
    int rows = 0;
    for (std::string line; std::getline(csv, line);) ++rows;
    // The CSV holds the whole capture, one row a sample, and not just the 10000 samples of the
    // screen.
    EXPECT_EQ(rows, 10240);
    std::ifstream pdf(folder / "report.pdf", std::ios::binary);
    // A PDF file begins with these five bytes; nothing more of the report is checked.
    std::string magic(5, '\0');
    pdf.read(magic.data(), 5);
    EXPECT_EQ(magic, "%PDF-");
    fs::remove_all(folder);
}

TEST_F(ViewerProducer, EachExportSaysWithTheNextFrameWhetherItWasWritten) {
    const fs::path folder =
        fs::temp_directory_path() / ("viewer_export_results_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    open(Settings{});
    // Before the first capture the CSV has nothing to write.
    send(Message::Kind::ExportCsv, {}, (folder / "early.csv").string());
    // The export was requested before any frame was produced. Its result still arrives with the
    // first frame, as an error and not as an empty file.
    const auto first = producer_->produce();
    ASSERT_EQ(first->exports.size(), 1u);
    EXPECT_EQ(first->exports[0].error,
              "cannot write " + (folder / "early.csv").string() + ": no capture to write yet");
    // One more frame makes sure that there is a capture for the exports below.
    frames(1);
    const struct {
        Message::Kind kind;
        fs::path path;
        bool written;
    } cases[] = {
        {Message::Kind::ExportPng, folder / "missing" / "screen.png", false},
        {Message::Kind::ExportCsv, folder / "missing" / "capture.csv", false},
        {Message::Kind::ExportPdf, folder / "missing" / "report.pdf", false},
        {Message::Kind::ExportCsv, folder / "capture.csv", true},
    };
    for (const auto &c : cases) send(c.kind, {}, c.path.string());
    const auto frame = frames(1);
    ASSERT_EQ(frame->exports.size(), std::size(cases));
    // The results come in the order of the requests, so the index pairs a result with its case.
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const ExportResult &result = frame->exports[i];
        SCOPED_TRACE(cases[i].path.string());
        EXPECT_EQ(result.kind, cases[i].kind);
        EXPECT_EQ(result.path, cases[i].path.string());
        if (cases[i].written) {
            EXPECT_EQ(result.error, "");
        } else {
            // Finding the text at position 0 makes this a test of the beginning. The reason after
            // the colon is left open, but the path must be named in full.
            EXPECT_EQ(result.error.rfind("cannot write " + cases[i].path.string() + ": ", 0), 0u)
                << result.error;
            EXPECT_FALSE(fs::exists(cases[i].path));
        }
    }
    EXPECT_TRUE(fs::exists(folder / "capture.csv"));
    // Delivering the results empties the list, so the next frame must not repeat them.
    EXPECT_TRUE(producer_->produce()->exports.empty()) << "each result comes once";
    fs::remove_all(folder);
}

TEST_F(ViewerProducer, TimebaseLabelsComeFromTheSdk) {
    open(Settings{});
    const auto labels = producer_->timebaseLabels();
    // A label's index is its timebase number. The size is asserted first, as the lines below index
    // into the list.
    ASSERT_EQ(labels.size(), scope::instrument::kTimebaseCount);
    EXPECT_EQ(labels[16], "16: 1 ms/div");
    EXPECT_EQ(labels[30], "30: roll");
}

}  // namespace
}  // namespace viewer
