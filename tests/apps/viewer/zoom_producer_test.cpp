// The zoom of a stopped capture in the viewer's frames: the screen shows the
// part asked for, and a running screen stays the SDK's.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "apps/viewer/frame_producer.h"
#include "tests/apps/viewer/pixels.h"

namespace viewer {
namespace {

using testing::Picture;

// CH1's 1 kHz sine at 1 ms/div: ten periods across the whole screen.
int ch1Peaks(const Frame &frame) {
    return testing::peaksAcross(Picture(frame.image.get()), frame.screen, testing::kCh1Colour);
}

TEST(ViewerZoom, AStoppedCaptureShowsThePartAskedFor) {
    Settings settings;
    std::string error;
    const auto instrument = Instrument::open(SourceChoice::Simulator, settings.scope, error);
    ASSERT_TRUE(instrument) << error;
    FrameProducer producer(*instrument, settings);
    std::shared_ptr<const Frame> frame;
    for (int i = 0; i < 3; ++i) frame = producer.produce();
    ASSERT_TRUE(frame->fresh);
    EXPECT_EQ(ch1Peaks(*frame), 10);

    // Running, the zoom waits: the screen is the SDK's.
    settings.zoom.factor = 5;
    producer.apply({Message::Kind::Settings, settings, {}});
    EXPECT_EQ(ch1Peaks(*producer.produce()), 10);

    // Stopped, the same capture at 5x: two periods.
    settings.running = false;
    producer.apply({Message::Kind::Settings, settings, {}});
    frame = producer.produce();
    EXPECT_EQ(ch1Peaks(*frame), 2);
    // Moved on by a screen: still two, of a later part of the record.
    EXPECT_EQ(applySetting(settings, "zoom-pan", "1.3"), "");
    producer.apply({Message::Kind::Settings, settings, {}});
    EXPECT_EQ(ch1Peaks(*producer.produce()), 2);
    // Back to 1x.
    EXPECT_EQ(applySetting(settings, "zoom", "1"), "");
    settings.zoom = {};
    producer.apply({Message::Kind::Settings, settings, {}});
    EXPECT_EQ(ch1Peaks(*producer.produce()), 10);
}

TEST(ViewerZoom, ZoomSettingsRefuseWhatIsNoZoom) {
    Settings settings;
    EXPECT_EQ(applySetting(settings, "zoom", "0.5"),
              "zoom: '0.5' is not a zoom of 1 (the whole screen) or more");
    EXPECT_EQ(applySetting(settings, "zoom-pan", "far"),
              "zoom-pan: 'far' is not a number of screens (negative: earlier)");
    EXPECT_EQ(settings.zoom, demo::Zoom{});
    EXPECT_EQ(applySetting(settings, "zoom", "20"), "");
    EXPECT_EQ(applySetting(settings, "zoom-pan", "-2"), "");
    EXPECT_EQ(settingValue(settings, "zoom"), "20");
    EXPECT_EQ(settingValue(settings, "zoom-pan"), "-2");
}

}  // namespace
}  // namespace viewer
