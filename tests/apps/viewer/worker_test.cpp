// The worker thread: frames arrive through the sink, messages are taken in
// order, no more frames are on their way than the window allows, and stop
// ends it. Nothing here waits on a clock: the test waits for frames.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "apps/viewer/frame_worker.h"
#include "common/instrument.h"

namespace viewer {
namespace {

// Drives a FrameWorker on the simulator and checks what reaches its sink. In all but the last test
// the sink hands each frame to an Inbox, which stores it under a mutex and notes any delivery
// beyond the allowed number of unpainted frames. The test thread waits there for the n-th frame,
// then reports the painting to the inbox first and the worker second. That order matters: the
// worker may deliver again as soon as it hears, and an inbox not yet told would count a false
// overrun.
class Inbox {
public:
    explicit Inbox(uint32_t allowed) : allowed_(allowed) {}
    void deliver(std::shared_ptr<const Frame> frame) {
        std::lock_guard lock(mutex_);
        // Checked before the frame is stored: with 2 allowed, 2 stored and none painted, a third
        // delivery sets the flag. The subtraction is unsigned, so painted() must not be called
        // more often than frames have arrived.
        if (frames_.size() - painted_ >= allowed_) overrun_ = true;
        frames_.push_back(std::move(frame));
        arrived_.notify_all();
    }
    std::shared_ptr<const Frame> await(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate also accepts a frame that came before the call. There is no timeout, so a
        // frame that never arrives blocks the test here.
        arrived_.wait(lock, [&] { return frames_.size() >= count; });
        // Counts from 1 and gives the frame asked for, even when later ones are already in; a
        // count of 0 would index out of range.
        return frames_[count - 1];
    }
    void painted() {
        std::lock_guard lock(mutex_);
        ++painted_;
    }
    bool overrun() {
        std::lock_guard lock(mutex_);
        return overrun_;
    }
    std::size_t count() {
        std::lock_guard lock(mutex_);
        return frames_.size();
    }

private:
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<std::shared_ptr<const Frame>> frames_;
    std::size_t painted_ = 0;
    uint32_t allowed_;
    bool overrun_ = false;
};

TEST(ViewerWorker, FramesComeBackWithTheMessagesTaken) {
    // Declared before the worker and so destroyed after it, because the sink keeps a reference to
    // the inbox.
    Inbox inbox(1);
    FrameWorker worker(SourceChoice::Simulator, Settings{},
                       [&](std::shared_ptr<const Frame> f) { inbox.deliver(std::move(f)); },
                       {false, 1});
    const ProducerInfo &info = worker.info();
    EXPECT_EQ(info.error, "");
    EXPECT_TRUE(info.simulated);
    EXPECT_EQ(info.timebaseLabels.size(), scope::instrument::kTimebaseCount);
    inbox.await(1);
    Settings changed;
    changed.scope.timebase = 14;
    changed.view = View::Xy;
    const uint64_t posted = worker.post({Message::Kind::Settings, changed, {}});
    std::shared_ptr<const Frame> frame;
    // Frame 1 was taken above, so this starts at 2. Frames made before the message was taken carry
    // a smaller `handled` and are painted and passed over; with a window of 1 each painting makes
    // room for the next.
    for (std::size_t n = 2; !frame || frame->handled < posted; ++n) {
        inbox.painted();
        worker.painted();
        frame = inbox.await(n);
    }
    EXPECT_EQ(frame->settings.scope.timebase, 14);
    EXPECT_EQ(frame->settings.view, View::Xy);
    EXPECT_FALSE(inbox.overrun());
}

TEST(ViewerWorker, NeverMoreFramesOnTheirWayThanAllowed) {
    constexpr uint32_t kAllowed = 2;
    Inbox inbox(kAllowed);
    FrameWorker worker(SourceChoice::Simulator, Settings{},
                       [&](std::shared_ptr<const Frame> f) { inbox.deliver(std::move(f)); },
                       {false, kAllowed});
    for (std::size_t n = 1; n <= 20; ++n) {
        const auto frame = inbox.await(n);
        EXPECT_EQ(frame->number, n);
        if (n % 2 == 0) {  // the window paints every other one in pairs
            inbox.painted();
            inbox.painted();
            worker.painted();
            worker.painted();
        }
    }
    worker.stop();
    EXPECT_FALSE(inbox.overrun());
}

// Paced, the frame clock's ticks make the frames: one a tick however fast the
// window paints, and a message's frame comes on the next tick.
TEST(ViewerWorker, PacedFramesComeOnTheFrameClocksTicks) {
    Inbox inbox(2);
    FrameWorker worker(SourceChoice::Simulator, Settings{},
                       [&](std::shared_ptr<const Frame> f) { inbox.deliver(std::move(f)); },
                       {true, 2});
    ASSERT_EQ(worker.info().error, "");
    constexpr std::size_t kTicks = 12;
    uint64_t posted = 0;
    for (std::size_t n = 1; n <= kTicks; ++n) {
        // Posted before tick 6, so the frame of that same tick has to carry it.
        if (n == 6) {
            Settings changed;
            changed.scope.timebase = 14;
            posted = worker.post({Message::Kind::Settings, changed, {}});
        }
        worker.tick(static_cast<double>(n) / 60);
        const auto frame = inbox.await(n);
        inbox.painted();
        worker.painted();
        if (n == 6) {
            EXPECT_EQ(frame->handled, posted);
        }
    }
    worker.stop();
    // The window of 2 left room for a second frame at each tick, so one made without a tick would
    // show up in this count.
    EXPECT_EQ(inbox.count(), kTicks) << "a frame without a tick";
}

TEST(ViewerWorker, RefusedSignalIsReportedBeforeAnyFrame) {
    Settings settings;
    settings.scope.ch2.frequency = 2e9;  // beyond the simulator's limit
    bool called = false;
    FrameWorker worker(SourceChoice::Simulator, settings,
                       [&](std::shared_ptr<const Frame>) { called = true; }, {false, 1});
    EXPECT_EQ(worker.info().error, "--ch2: the simulator refuses this signal");
    // Stopped first, so that the worker thread can no longer write the plain bool read below.
    worker.stop();
    EXPECT_FALSE(called);
}

}  // namespace
}  // namespace viewer
