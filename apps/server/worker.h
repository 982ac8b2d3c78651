#pragma once
// The one thread that owns every library call: it runs the clients' jobs in
// the order they came, and between two jobs one poll of the acquisition, so
// a capture never keeps another client's command waiting for long.

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "apps/server/scope_unit.h"

namespace server {

class Worker {
public:
    using Job = std::function<void(ScopeUnit &)>;
    explicit Worker(std::unique_ptr<ScopeUnit> unit);
    // Stops the thread (jobs not yet run are dropped) and closes the unit.
    ~Worker();
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

    void submit(Job job);
    void stop();

private:
    void loop();

    std::unique_ptr<ScopeUnit> unit_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace server
