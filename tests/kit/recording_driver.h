#pragma once
// A driver table for tests: a scripted device behind the fault-injecting
// adapter, which records every open, control, close and sleep and fails what
// it is told to. The device answers reads from a script and never sleeps.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "scope/driver.h"
#include "tests/kit/faulting_driver.h"

namespace scope::test {

// The path the library opens for a unit: \\.\ORVEX-2.
std::string devicePath(unsigned unit);

class RecordingDriver {
public:
    // Attaches itself with scopelinkSetDriver; the destructor restores the default.
    RecordingDriver();
    ~RecordingDriver();
    RecordingDriver(const RecordingDriver &) = delete;
    RecordingDriver &operator=(const RecordingDriver &) = delete;

    const ScopeDriver *table() const { return faults_.table(); }

    // --- opens: by default every path opens.
    void unplug(const std::string &path);  // e.g. "\\\\.\\ORVEX-1"
    void unplugUnit(unsigned unit);
    void replugAll();
    void failOpenNumber(std::size_t n);  // the n-th open from now on (1-based) fails

    // --- controls
    void failControlNumber(std::size_t n);  // the n-th control from now on fails
    void failControlsWhere(std::function<bool(const Event &)> predicate);
    void failVendorRequest(uint8_t request);  // every request with that code fails
    void failAllControls();

    // --- answers
    // Answer of every vendor read with this request code (persistent).
    void setVendorAnswer(uint8_t request, std::vector<uint8_t> bytes);
    // One-shot answers, used before the persistent one.
    void queueVendorAnswer(uint8_t request, std::vector<uint8_t> bytes);
    // 0xB2 answers 1 (512-byte reads) or 0 (64-byte reads).
    void setHighSpeed(bool highSpeed);
    // One bulk read's answer each, in order; used before the stream.
    void queueBulkRead(std::vector<uint8_t> bytes);
    // Bytes handed out by consecutive bulk reads, each taking what fits.
    void appendBulkStream(const std::vector<uint8_t> &bytes);

    // --- inspection
    std::vector<Event> events() const;
    std::vector<Event> controls() const;
    std::vector<std::vector<uint8_t>> bulkWrites() const;  // the packets
    std::vector<Event> vendorRequests() const;
    std::vector<std::string> trace() const;  // describe() of every event
    // The trace without opens and closes.
    std::vector<std::string> transferTrace() const;
    std::vector<uint32_t> sleeps() const;
    uint64_t totalSleep() const;
    std::size_t openCount() const;
    std::size_t openHandles() const;  // opened and not yet closed
    void clearEvents();

private:
    template <class>
    friend struct DriverThunks;

    // The scripted device: every open gives a new handle, every read takes
    // its answer from the script, a write reports no byte moved.
    void *open(const char *path);
    int control(const ControlCall &call);
    void close(void *) {}
    void sleep(uint32_t) {}
    uint32_t answerRead(const ControlCall &call);

    bool failsOpen(const Event &open) const;
    bool failsControl(const Event &control) const;

    mutable std::mutex mutex_;
    std::set<std::string> unplugged_;
    std::set<std::size_t> failingOpens_;     // absolute open numbers
    std::set<std::size_t> failingControls_;  // absolute control numbers
    std::vector<std::function<bool(const Event &)>> failPredicates_;
    uintptr_t nextHandle_ = 0x1000;
    std::map<uint8_t, std::vector<uint8_t>> vendorAnswers_;
    std::map<uint8_t, std::deque<std::vector<uint8_t>>> queuedVendorAnswers_;
    std::deque<std::vector<uint8_t>> queuedReads_;
    std::deque<uint8_t> stream_;
    FaultingDriver faults_;
};

}  // namespace scope::test
