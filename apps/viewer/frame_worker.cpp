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

// A frame is due when the window has room for it and either the pacing
// interval has passed or a message came: a control answers at once.
bool FrameWorker::waitForWork(std::deque<Message> &batch,
                              std::chrono::steady_clock::time_point next) {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (stopping_) return false;
        const bool room = inFlight_ < pacing_.framesInFlight;
        if (room && (!queue_.empty() || std::chrono::steady_clock::now() >= next)) break;
        if (room) {
            wake_.wait_until(lock, next);
        } else {
            wake_.wait(lock);
        }
    }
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
    auto next = std::chrono::steady_clock::now();
    std::deque<Message> batch;
    while (waitForWork(batch, next)) {
        for (const Message &message : batch) producer->apply(message);
        batch.clear();
        sink_(producer->produce());
        next = std::chrono::steady_clock::now() + pacing_.interval;
    }
    // The producer and the instrument go on this thread too: detaching the
    // simulator is a library call.
    producer.reset();
    instrument.reset();
}

}  // namespace viewer
