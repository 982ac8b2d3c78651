#pragma once
// The thread that makes the frames. It owns the instrument and the producer,
// so that every library call happens on it; the window posts messages to it
// and gets finished frames back through the sink, which runs on the worker
// and only hands the frame over (the GTK window queues it for its own
// thread). At most a few frames are on their way at a time: the worker waits
// for the window to have painted one before it makes more. Paced, it makes
// them on the ticks of the window's frame clock (FrameSchedule).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "apps/viewer/frame_pacing.h"
#include "apps/viewer/frame_producer.h"

namespace viewer {

// What the window learns before its first frame.
struct ProducerInfo {
    std::string error;  // the instrument could not be opened
    std::string source;
    bool simulated = false;
    std::vector<std::string> timebaseLabels;
};

class FrameWorker {
public:
    using Sink = std::function<void(std::shared_ptr<const Frame>)>;
    struct Pacing {
        bool paced = false;  // on the frame clock's ticks; else as fast as they are painted
        uint32_t framesInFlight = 2;
    };

    FrameWorker(SourceChoice choice, const Settings &initial, Sink sink, Pacing pacing);
    ~FrameWorker();
    FrameWorker(const FrameWorker &) = delete;
    FrameWorker &operator=(const FrameWorker &) = delete;

    // Blocks until the worker has opened the instrument.
    const ProducerInfo &info();
    // Messages posted so far; a frame whose `handled` reaches it has seen them all.
    uint64_t post(Message message);
    // The window has painted (or dropped) a frame.
    void painted();
    // A tick of the window's frame clock, in its seconds.
    void tick(double clock);
    // Ends the thread; the sink is not called after it returns.
    void stop();

private:
    void run(SourceChoice choice, Settings initial);
    bool waitForWork(std::deque<Message> &batch, bool idle, double &clock);

    Sink sink_;
    Pacing pacing_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Message> queue_;
    uint64_t posted_ = 0;
    uint32_t inFlight_ = 0;
    bool stopping_ = false;
    FrameSchedule schedule_;
    std::promise<ProducerInfo> ready_;
    std::shared_future<ProducerInfo> info_;
    std::thread thread_;
};

}  // namespace viewer
