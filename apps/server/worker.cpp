/*
 * Runs submitted jobs on one thread and polls the unit after each, or continuously while it is
 * acquiring.
 */
#include "apps/server/worker.h"

namespace server {

Worker::Worker(std::unique_ptr<ScopeUnit> unit)
    : unit_(std::move(unit)), thread_([this] { loop(); }) {}

// The thread uses the unit, so it is joined before the unit is closed.
Worker::~Worker() {
    stop();
    unit_.reset();
}

void Worker::submit(Job job) {
    {
        const std::lock_guard lock(mutex_);
        if (stopping_) return;
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void Worker::stop() {
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    // Wakes an idle thread; a job already running is waited for.
    wake_.notify_one();
    if (thread_.joinable()) thread_.join();
}

void Worker::loop() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            // The acquisition state is the worker's own: read only here.
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty() || unit_->acquiring(); });
            if (stopping_) return;
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
        }
        // Run without the mutex, so submit() never waits for a job to finish.
        if (job) job(*unit_);
        unit_->poll();
    }
}

}  // namespace server
