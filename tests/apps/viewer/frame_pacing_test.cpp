// When the viewer draws, measures and makes frames: the frame clock's time is
// handed in, so nothing here waits on a real clock.
#include <gtest/gtest.h>

#include <memory>

#include "apps/viewer/frame_pacing.h"
#include "apps/viewer/frame_producer.h"

namespace viewer {
namespace {

TEST(ViewerRedraw, OnlyANewCaptureAMessageOrAConnectionChangeRedraws) {
    struct Step {
        PictureInputs inputs;
        bool redraw;
    };
    const Step steps[] = {
        {{false, 0, true}, true},                               // the first picture
        {{false, 0, true}, false},                              // nothing new
        {{false, 0, true}, false},  {{true, 0, true}, true},    // a capture
        {{false, 0, true}, false},  {{false, 3, true}, true},   // messages taken
        {{false, 3, true}, false},  {{false, 3, false}, true},  // the unit went away
        {{false, 3, false}, false}, {{false, 3, true}, true},   // and came back
    };
    RedrawCheck check;
    int n = 0;
    for (const Step &step : steps)
        EXPECT_EQ(check.needed(step.inputs), step.redraw) << "step " << n++;
}

TEST(ViewerMeasureThrottle, CapturesAreMeasuredAtMostOnceAPeriodMessagesAtOnce) {
    struct Step {
        double clock;
        bool fresh;
        uint64_t handled;
        bool due;
    };
    const Step steps[] = {
        {0.000, false, 0, true},  // the first frame
        {0.016, true, 0, false},  // a capture within the period waits
        {0.033, true, 0, false},  {0.200, false, 0, false},
        {0.250, false, 0, true},  // the period is over: the waiting capture is measured
        {0.266, false, 0, false}, {0.600, false, 0, false},  // no capture since: nothing to measure
        {0.610, false, 1, true},                             // a setting changed: at once
        {0.620, true, 1, false},  {0.860, true, 1, true},
    };
    MeasureThrottle throttle;
    int n = 0;
    for (const Step &step : steps)
        EXPECT_EQ(throttle.due(step.clock, step.fresh, step.handled), step.due) << "step " << n++;
}

TEST(ViewerFrameSchedule, OneFrameATickWhileRunningFewWhileIdle) {
    FrameSchedule schedule;
    EXPECT_FALSE(schedule.due(true, false)) << "nothing before the first tick";
    schedule.tick(10.0);
    ASSERT_TRUE(schedule.due(false, false));
    schedule.made();
    EXPECT_FALSE(schedule.due(false, false)) << "one frame a tick";
    EXPECT_FALSE(schedule.due(true, false)) << "a message waits for the next tick too";
    schedule.tick(10.016);
    EXPECT_TRUE(schedule.due(false, false));
    schedule.made();
    // Idle: the ticks within the period make nothing, unless a message came.
    schedule.tick(10.1);
    EXPECT_FALSE(schedule.due(false, true));
    EXPECT_TRUE(schedule.due(true, true));
    schedule.tick(10.266);
    EXPECT_TRUE(schedule.due(false, true));
    schedule.made();
    schedule.tick(10.3);
    EXPECT_FALSE(schedule.due(false, true));
}

// A stopped screen: with the frame clock's time, the producer hands the
// picture and the figures it has back instead of drawing and measuring again.
TEST(ViewerProducerAtRest, AStoppedScreenIsNeitherRedrawnNorRemeasured) {
    std::string error;
    const auto instrument = Instrument::open(SourceChoice::Simulator, demo::Options{}, error);
    ASSERT_TRUE(instrument) << error;
    FrameProducer producer(*instrument, Settings{});
    double clock = 0;
    std::shared_ptr<const Frame> frame;
    for (int i = 0; i < 4 && !(frame && frame->fresh); ++i) frame = producer.produce(clock += 0.3);
    ASSERT_TRUE(frame->fresh) << "a capture while running";
    ASSERT_TRUE(frame->measurements[0]);
    Settings stopped = frame->settings;
    stopped.running = false;
    producer.apply({Message::Kind::Settings, stopped, {}});
    const auto first = producer.produce(clock += 0.016);
    EXPECT_TRUE(first->idle);
    EXPECT_NE(first->image, frame->image) << "the message's frame is drawn";
    for (int i = 0; i < 30; ++i) {
        const auto again = producer.produce(clock += 0.3);
        EXPECT_EQ(again->image, first->image) << "frame " << i << " drew an unchanged picture";
        EXPECT_FALSE(again->measured);
        ASSERT_TRUE(again->measurements[0]);
        EXPECT_EQ((*again->measurements[0])[demo::Quantity::Frequency].value,
                  (*first->measurements[0])[demo::Quantity::Frequency].value);
    }
    // Running again, each capture is drawn.
    Settings running = stopped;
    running.running = true;
    producer.apply({Message::Kind::Settings, running, {}});
    const auto moving = producer.produce(clock += 0.016);
    EXPECT_FALSE(moving->idle);
    EXPECT_NE(moving->image, first->image);
}

}  // namespace
}  // namespace viewer
