// What the viewer's frames add over the SDK's screen, made by the frame
// producer on the simulator: the average of the last captures, the
// persistence and when it starts over, the math trace on its own scale, the
// reference traces, the .npz export, and the Time/div labels that follow the
// channels and the record length.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "apps/screen/math_trace.h"
#include "apps/screen/overlay_drawing.h"
#include "apps/viewer/frame_producer.h"
#include "tests/apps/viewer/pixels.h"

namespace viewer {
namespace {

namespace fs = std::filesystem;
using testing::Picture;

ScopeSimSignal signal(ScopeSimWaveform waveform, double frequency, double amplitude,
                      double noise = 0) {
    ScopeSimSignal s{};
    scopesimSignalInit(&s, waveform, frequency, amplitude);
    s.noise = noise;
    return s;
}

// CH1 at +1 V and CH2 at -0.5 V, both at 0.5 V/div, their 0 V lines at
// positions 80 and 176.
Settings dcSettings() {
    Settings settings;
    settings.scope.ch1 = signal(SCOPESIM_DC, 0, 1.0);
    settings.scope.ch2 = signal(SCOPESIM_DC, 0, -0.5);
    settings.scope.ch1Position = 80;
    settings.scope.ch2Position = 176;
    return settings;
}

class ViewerFeatures : public ::testing::Test {
protected:
    void open(const Settings &settings) {
        std::string error;
        instrument_ = Instrument::open(SourceChoice::Simulator, settings.scope, error);
        ASSERT_TRUE(instrument_) << error;
        producer_ = std::make_unique<FrameProducer>(*instrument_, settings);
    }
    std::shared_ptr<const Frame> frames(int count) {
        std::shared_ptr<const Frame> frame;
        for (int i = 0; i < count; ++i) frame = producer_->produce();
        return frame;
    }
    void settle(const Settings &settings) {
        producer_->apply({Message::Kind::Settings, settings, {}});
    }
    // The middle row of the colour in the column at 55 % across the screen.
    static double rowOf(const Frame &frame, demo::Rgb colour) {
        const Picture picture(frame.image.get());
        const demo::Box &s = frame.screen;
        const auto rows =
            picture.rowsWith(static_cast<int>(s.left + s.width * 0.55), static_cast<int>(s.top),
                             static_cast<int>(s.top + s.height), colour);
        return rows.empty() ? -1 : rows[rows.size() / 2];
    }
    static double vpp(const Frame &frame) {
        return (*frame.measurements[0])[demo::Quantity::Vpp].value.value_or(-1);
    }

    std::unique_ptr<Instrument> instrument_;
    std::unique_ptr<FrameProducer> producer_;
};

TEST_F(ViewerFeatures, AveragingNarrowsTheNoiseAndStartsOverOnANewCapture) {
    Settings settings;
    settings.scope.ch1 = signal(SCOPESIM_DC, 0, 0.0, 0.2);
    open(settings);
    const double single = vpp(*frames(4));
    settings.scope.features.average = 16;
    settle(settings);
    const auto averaged = frames(20);
    EXPECT_EQ(averaged->featureStatus, "average 16 of 16");
    // Sixteen captures' mean: a quarter of the noise, about.
    EXPECT_LT(vpp(*averaged), single * 0.5) << single;
    // A new range is a new capture: the average starts from it.
    settings.scope.ch1Volt = 7;
    settle(settings);
    EXPECT_EQ(frames(1)->featureStatus, "average 1 of 16");
}

TEST_F(ViewerFeatures, PersistenceGathersFramesUntilTheScreenChanges) {
    Settings settings = dcSettings();
    settings.scope.features.persistence = {demo::PersistenceMode::Infinite, 8};
    open(settings);
    EXPECT_EQ(frames(6)->featureStatus, "persistence infinite (6 frames)");
    // What the screen shows elsewhere leaves the old hits behind...
    settings.scope.ch1Position = 100;
    settle(settings);
    EXPECT_EQ(frames(1)->featureStatus, "persistence infinite (1 frames)");
    // ...but the cursors or a stop do not.
    settings.cursors.timeShown = true;
    settle(settings);
    EXPECT_EQ(frames(2)->featureStatus, "persistence infinite (3 frames)");
    settings.scope.features.persistence = {};
    settle(settings);
    EXPECT_EQ(frames(1)->featureStatus, "");
}

TEST_F(ViewerFeatures, MathTraceOnItsOwnScaleAboutTheCentre) {
    // CH1 +1 V, CH2 -0.5 V: the value's row is the centre less its divisions.
    struct Case {
        const char *name;
        demo::MathOperation operation;
        double perDivision;
        double value;
    };
    constexpr Case kCases[] = {{"add", demo::MathOperation::Add, 1, 0.5},
                               {"sub", demo::MathOperation::Subtract, 1, 1.5},
                               {"sub, 2 V/div", demo::MathOperation::Subtract, 2, 1.5},
                               {"mul", demo::MathOperation::Multiply, 0.5, -0.5}};
    // CH2 is -0.5 V at the tip of a x10 probe: -0.05 V at 50 mV/div at the input.
    Settings base = dcSettings();
    base.scope.ch2 = signal(SCOPESIM_DC, 0, -0.05);
    base.scope.ch2Volt = 2;
    base.scope.features.probe[1] = 10;
    open(base);
    for (const Case &c : kCases) {
        Settings settings = base;
        settings.scope.features.math = {c.operation, c.perDivision, 0};
        settle(settings);
        const auto frame = frames(3);
        EXPECT_EQ(frame->featureStatus, demo::mathName(c.operation) + " " +
                                            demo::mathScaleText(settings.scope.features.math) +
                                            ", CH2 probe \u00d710")
            << c.name;
        const double position = SCOPE_SAMPLE_MAX - (128 + c.value / c.perDivision * 32);
        // Within two counts: the inputs' own rounding, made larger by the scale.
        const demo::Box &s = frame->screen;
        EXPECT_NEAR(rowOf(*frame, demo::kMathColour), testing::positionRow(s, position),
                    2 * s.height / 256)
            << c.name;
    }
}

TEST_F(ViewerFeatures, AReferenceKeepsItsPlaceWhileTheChannelMoves) {
    Settings settings = dcSettings();
    open(settings);
    frames(3);
    Message store{Message::Kind::StoreReference, settings, {}};
    store.slot = 1;
    store.channel = 0;
    producer_->apply(store);
    const auto stored = frames(1);
    EXPECT_EQ(stored->notice, "stored CH1 as REF2");
    EXPECT_EQ(stored->featureStatus, "REF2 CH1");
    ASSERT_TRUE(stored->adopt);
    ASSERT_TRUE(stored->settings.scope.features.references[1]);
    EXPECT_EQ(stored->settings.scope.features.references[1]->channel, 0u);
    // The window takes the settings over; CH1 then moves two divisions down.
    settings = stored->settings;
    settings.scope.ch1Position = 144;
    settle(settings);
    const auto moved = frames(3);
    const demo::Box &s = moved->screen;
    EXPECT_NEAR(rowOf(*moved, demo::kReferenceColours[1]), testing::positionRow(s, 80 - 64), 3);
    EXPECT_NEAR(rowOf(*moved, testing::kCh1Colour), testing::positionRow(s, 144 - 64), 3);
    // Hidden, it stays stored.
    settings.referenceShown[1] = false;
    settle(settings);
    const auto hidden = frames(1);
    EXPECT_EQ(Picture(hidden->image.get()).countIn(hidden->screen, demo::kReferenceColours[1]), 0);
    EXPECT_TRUE(hidden->settings.scope.features.references[1]);
    settings.referenceShown[1] = true;

    // A channel switched off has no trace to store: nothing changes.
    settings.channelOn[1] = false;
    settle(settings);
    frames(2);
    store.slot = 0;
    store.channel = 1;
    producer_->apply(store);
    const auto refused = frames(1);
    EXPECT_EQ(refused->notice, "REF1: CH2 shows no trace to store");
    EXPECT_FALSE(refused->settings.scope.features.references[0]);
}

TEST_F(ViewerFeatures, NpzExportHoldsTheColumnsAndTheMetadata) {
    const fs::path folder = fs::temp_directory_path() / "viewer-npz-test";
    fs::create_directories(folder);
    const fs::path file = folder / "capture.npz";
    fs::remove(file);
    open(dcSettings());
    producer_->apply({Message::Kind::ExportNpz, {}, file.string()});
    const auto early = frames(1);
    ASSERT_EQ(early->exports.size(), 1u);
    EXPECT_NE(early->exports[0].error.find("no capture"), std::string::npos);
    producer_->apply({Message::Kind::ExportNpz, {}, file.string()});
    const auto written = frames(1);
    ASSERT_EQ(written->exports.size(), 1u);
    EXPECT_EQ(written->exports[0].error, "");
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.substr(0, 2), "PK");
    // Stored entries: their names lie in the bytes, and the metadata's JSON
    // as numpy's text, four bytes a character.
    for (const char *entry :
         {"index.npy", "time_s.npy", "ch1_volts.npy", "ch2_samples.npy", "metadata.npy"})
        EXPECT_NE(bytes.find(entry), std::string::npos) << entry;
    std::string wide;
    for (const char c : std::string("\"sample_rate_hz\"")) wide += std::string{c, 0, 0, 0};
    EXPECT_NE(bytes.find(wide), std::string::npos);
    fs::remove_all(folder);
}

TEST_F(ViewerFeatures, TimeDivLabelsFollowTheChannelsAndTheRecord) {
    Settings settings = dcSettings();
    open(settings);
    const auto both = frames(1)->timebaseLabels;
    ASSERT_TRUE(both);
    EXPECT_EQ(*both, producer_->timebaseLabels());
    // One channel samples faster on the fastest timebases; a long record
    // spreads further on the others.
    settings.channelOn[1] = false;
    settings.scope.longRecord = true;
    settle(settings);
    const auto changed = frames(1)->timebaseLabels;
    ASSERT_TRUE(changed);
    EXPECT_NE(*changed, *both);
    std::string error;
    FrameProducer fresh(*instrument_, settings);
    EXPECT_EQ(*changed, fresh.timebaseLabels());
}

}  // namespace
}  // namespace viewer
