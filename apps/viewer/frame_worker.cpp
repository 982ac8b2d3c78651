#include "apps/viewer/frame_worker.h"

#include <algorithm>

namespace viewer {

FrameWorker::FrameWorker(SourceChoice choice, const Settings &initial, Sink sink, Pacing pacing)
    : sink_(std::move(sink)),
      pacing_(pacing),
      info_(ready_.get_future().share()),
      thread_(&FrameWorker::run, this, choice, initial) {}

FrameWorker::~FrameWorker() { stop(); }

const ProducerInfo &FrameWorker::info() { return info_.get(); }

uint64_t FrameWorker::post(Message message) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(message));
    wake_.notify_all();
    // Counted under the lock that queues the message, so the number matches its place in the
    // queue.
    return ++posted_;
}

void FrameWorker::painted() {
    std::lock_guard lock(mutex_);
    if (inFlight_ > 0) --inFlight_;
    wake_.notify_all();
}

void FrameWorker::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        wake_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void FrameWorker::tick(double clock) {
    std::lock_guard lock(mutex_);
    schedule_.tick(clock);
    wake_.notify_all();
}

// A frame is due when the window has room for it and, paced, when the frame
// clock's schedule says so: a control answers on the next tick.
bool FrameWorker::waitForWork(std::deque<Message> &batch, bool idle, double &clock) {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [&] {
        if (stopping_) return true;
        if (inFlight_ >= pacing_.framesInFlight) return false;
        return !pacing_.paced || schedule_.due(!queue_.empty(), idle);
    });
    if (stopping_) return false;
    schedule_.made();
    clock = schedule_.madeAt();
    batch.swap(queue_);
    ++inFlight_;
    return true;
}

void FrameWorker::run(SourceChoice choice, Settings initial) {
    ProducerInfo info;
    std::unique_ptr<Instrument> instrument = Instrument::open(choice, initial.scope, info.error);
    std::unique_ptr<FrameProducer> producer;
    if (instrument) {
        producer = std::make_unique<FrameProducer>(*instrument, initial);
        info.source = instrument->description();
        info.simulated = instrument->simulator() != nullptr;
        info.timebaseLabels = producer->timebaseLabels();
    }
    ready_.set_value(info);
    if (!producer) return;
    std::deque<Message> batch;
    double clock = 0;
    while (waitForWork(batch, producer->idle(), clock)) {
        for (const Message &message : batch) producer->apply(message);
        batch.clear();
        // Unpaced, the figures follow every frame.
        sink_(pacing_.paced ? producer->produce(clock) : producer->produce());
    }
    // The producer and the instrument go on this thread too: detaching the
    // simulator is a library call.
    producer.reset();
    instrument.reset();
}

}  // namespace viewer
