/*
 * Plays a device from a script and reports what the library did with it. A call enters through the
 * table of faults_, which asks failsOpen() or failsControl() first; if neither objects, it reaches
 * open() or control() here, and reads are answered from the queued or fixed bytes. The inspection
 * methods all filter or count what faults_ has logged. The script and the failure lists share
 * mutex_, because tests may change them while the library is calling.
 */
#include "tests/kit/recording_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "scope/scopelink.h"

namespace scope::test {

std::string devicePath(unsigned unit) { return "\\\\.\\ORVEX-" + std::to_string(unit); }

// faults_ is declared last, so the state its rules use exists before it and outlives it. The table
// is attached only after logging and rules are set, so the library's first call already meets
// both.
RecordingDriver::RecordingDriver() : faults_(driverTable(*this)) {
    faults_.record(true);
    faults_.setOpenRule([this](const Event &open) { return failsOpen(open); });
    faults_.setControlRule([this](const Event &control) {
        return failsControl(control) ? Verdict::fail() : Verdict::pass();
    });
    scopelinkSetDriver(faults_.table());
}

RecordingDriver::~RecordingDriver() { scopelinkSetDriver(nullptr); }

void RecordingDriver::unplug(const std::string &path) {
    std::lock_guard lock(mutex_);
    unplugged_.insert(path);
}

void RecordingDriver::unplugUnit(unsigned unit) { unplug(devicePath(unit)); }

void RecordingDriver::replugAll() {
    std::lock_guard lock(mutex_);
    unplugged_.clear();
}

// Turns a relative number into an absolute one: after 3 opens, n = 1 stores 4. The count is read
// before mutex_ is taken, because the rules take mutex_ while the adapter's lock is held; the
// opposite order here could deadlock.
void RecordingDriver::failOpenNumber(std::size_t n) {
    const std::size_t number = faults_.openCalls() + n;
    std::lock_guard lock(mutex_);
    failingOpens_.insert(number);
}

void RecordingDriver::failControlNumber(std::size_t n) {
    const std::size_t number = faults_.controlCalls() + n;
    std::lock_guard lock(mutex_);
    failingControls_.insert(number);
}

// Predicates add up and stay for the object's life. They run with mutex_ held, so they must not
// call this object back.
void RecordingDriver::failControlsWhere(std::function<bool(const Event &)> predicate) {
    std::lock_guard lock(mutex_);
    failPredicates_.push_back(std::move(predicate));
}

void RecordingDriver::failVendorRequest(uint8_t request) {
    failControlsWhere([request](const Event &e) { return e.isVendor() && e.request() == request; });
}

void RecordingDriver::failAllControls() {
    failControlsWhere([](const Event &) { return true; });
}

void RecordingDriver::setVendorAnswer(uint8_t request, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    vendorAnswers_[request] = std::move(bytes);
}

void RecordingDriver::queueVendorAnswer(uint8_t request, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    queuedVendorAnswers_[request].push_back(std::move(bytes));
}

// This sets the persistent answer, so a queued 0xB2 answer is still used first.
void RecordingDriver::setHighSpeed(bool highSpeed) {
    setVendorAnswer(0xB2, {static_cast<uint8_t>(highSpeed ? 1 : 0)});
}

void RecordingDriver::queueBulkRead(std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    queuedReads_.push_back(std::move(bytes));
}

void RecordingDriver::appendBulkStream(const std::vector<uint8_t> &bytes) {
    std::lock_guard lock(mutex_);
    stream_.insert(stream_.end(), bytes.begin(), bytes.end());
}

std::vector<Event> RecordingDriver::events() const { return faults_.events(); }

std::vector<Event> RecordingDriver::controls() const {
    std::vector<Event> picked;
    for (const Event &e : events())
        if (e.kind == Event::Kind::Control) picked.push_back(e);
    return picked;
}

std::vector<std::vector<uint8_t>> RecordingDriver::bulkWrites() const {
    std::vector<std::vector<uint8_t>> packets;
    for (const Event &e : events())
        if (e.isBulkWrite()) packets.push_back(e.output);
    return packets;
}

std::vector<Event> RecordingDriver::vendorRequests() const {
    std::vector<Event> picked;
    for (const Event &e : events())
        if (e.isVendor()) picked.push_back(e);
    return picked;
}

std::vector<std::string> RecordingDriver::trace() const {
    std::vector<std::string> lines;
    for (const Event &e : events()) lines.push_back(e.describe());
    return lines;
}

std::vector<std::string> RecordingDriver::transferTrace() const {
    std::vector<std::string> lines;
    for (const Event &e : events())
        if (e.kind == Event::Kind::Control || e.kind == Event::Kind::Sleep)
            lines.push_back(e.describe());
    return lines;
}

std::vector<uint32_t> RecordingDriver::sleeps() const {
    std::vector<uint32_t> pauses;
    for (const Event &e : events())
        if (e.kind == Event::Kind::Sleep) pauses.push_back(e.milliseconds);
    return pauses;
}

uint64_t RecordingDriver::totalSleep() const {
    const auto pauses = sleeps();
    // The uint64_t start value makes the sum 64 bits wide: two pauses of 4000000000 give
    // 8000000000 instead of wrapping.
    return std::accumulate(pauses.begin(), pauses.end(), uint64_t{0});
}

std::size_t RecordingDriver::openCount() const { return faults_.openCalls(); }

std::size_t RecordingDriver::openHandles() const { return faults_.openHandles(); }

void RecordingDriver::clearEvents() { faults_.clearEvents(); }

bool RecordingDriver::failsOpen(const Event &open) const {
    std::lock_guard lock(mutex_);
    return unplugged_.count(open.path) || failingOpens_.count(open.number);
}

bool RecordingDriver::failsControl(const Event &control) const {
    std::lock_guard lock(mutex_);
    bool fails = failingControls_.count(control.number);
    // Once the control is known to fail, the remaining predicates are not called, so one that
    // counts its calls misses this control.
    for (const auto &predicate : failPredicates_) fails = fails || predicate(control);
    return fails;
}

// Handles are made-up numbers, 0x1000, then 0x1010 and so on, never to be dereferenced. They are
// not reused after a close, so a stale handle stays distinct from a newer one.
void *RecordingDriver::open(const char *) {
    std::lock_guard lock(mutex_);
    void *handle = reinterpret_cast<void *>(nextHandle_);
    nextHandle_ += 0x10;
    return handle;
}

// The caller holds mutex_. A script with nothing left gives 0 bytes, which is still a successful
// read.
uint32_t RecordingDriver::answerRead(const ControlCall &call) {
    std::vector<uint8_t> answer;
    const auto *block = static_cast<const uint8_t *>(call.input);
    if (call.code == SCOPE_IOCTL_VENDOR_REQUEST) {
        const uint8_t request = call.inputSize > kRequestByte ? block[kRequestByte] : 0;
        auto queued = queuedVendorAnswers_.find(request);
        // A drained queue stays in the map, so it must be tested for empty before the fixed answer
        // gets its turn.
        if (queued != queuedVendorAnswers_.end() && !queued->second.empty()) {
            answer = std::move(queued->second.front());
            queued->second.pop_front();
        } else if (auto fixed = vendorAnswers_.find(request); fixed != vendorAnswers_.end()) {
            answer = fixed->second;
        }
    } else if (!queuedReads_.empty()) {
        answer = std::move(queuedReads_.front());
        queuedReads_.pop_front();
    } else {
        // With 700 bytes in the stream, reads of 512 return 512, then 188, then 0.
        const std::size_t n = std::min<std::size_t>(call.outputSize, stream_.size());
        answer.assign(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // A scripted answer longer than the buffer is cut and its rest dropped: 100 bytes into a
    // buffer of 64 return 64.
    const uint32_t n = std::min<uint32_t>(call.outputSize, static_cast<uint32_t>(answer.size()));
    if (n) std::memcpy(call.output, answer.data(), n);
    return n;
}

// Succeeds every time, as failures are decided by the adapter's rule before this runs. A read
// without an output buffer uses up no scripted answer.
int RecordingDriver::control(const ControlCall &call) {
    std::lock_guard lock(mutex_);
    const uint32_t returned = isDeviceToHost(call) && call.output ? answerRead(call) : 0;
    if (call.bytesReturned) *call.bytesReturned = returned;
    return 1;
}

}  // namespace scope::test
