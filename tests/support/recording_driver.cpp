/*
 * Plays the device driver for the library under test. The constructor registers a table of static
 * thunks with this object as context, so library calls land in open, control, close and sleep,
 * which append one Event each. Failures and answers are scripted beforehand; control checks the
 * handle and the scripted failures first, and only a read that passes takes an answer through
 * answerRead. One mutex guards the script, counters and log, and the inspection methods work on
 * copies of the log.
 */
#include "tests/support/recording_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <numeric>

#include "scope/scopelink.h"

namespace scope::test {

std::string hexBytes(const std::vector<uint8_t> &bytes) {
    std::string text;
    // Holds the longest piece: a space, two hex digits and the terminator.
    char piece[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(piece, sizeof piece, i ? " %02x" : "%02x", bytes[i]);
        text += piece;
    }
    return text;
}

std::string devicePath(unsigned unit) { return "\\\\.\\ORVEX-" + std::to_string(unit); }

std::string Event::describe() const {
    char head[64];
    switch (kind) {
    case Kind::Open: return "open " + path;
    case Kind::Close: return "close";
    case Kind::Sleep: return "sleep " + std::to_string(milliseconds);
    case Kind::Control: break;
    }
    if (isBulkWrite()) return "write " + hexBytes(output);
    if (isBulkRead()) return "read " + std::to_string(outputSize);
    // value() reads up to input byte 7, so a shorter vendor block falls through to the plain
    // "control" line. With bytes 0, 4, 6 and 7 being 01, A2, 08 and 00, the line starts "vendor in
    // A2 0008: ".
    if (isVendor() && input.size() >= 8) {
        std::snprintf(head, sizeof head, "vendor %s %02X %04X: ", direction() ? "in" : "out",
                      request(), value());
        return head + hexBytes(output);
    }
    std::snprintf(head, sizeof head, "control %06X", code);
    return head;
}

RecordingDriver::RecordingDriver() {
    table_ = ScopeDriver{this, openThunk, controlThunk, closeThunk, sleepThunk};
    scopelinkSetDriver(&table_);
}

RecordingDriver::~RecordingDriver() { scopelinkSetDriver(nullptr); }

void RecordingDriver::unplug(const std::string &path) {
    std::lock_guard lock(mutex_);
    unplugged_.insert(path);
}

void RecordingDriver::unplugUnit(unsigned unit) {
    unplug(devicePath(unit));
}

void RecordingDriver::replugAll() {
    std::lock_guard lock(mutex_);
    unplugged_.clear();
}

// Stores an absolute number, since open counts up before it compares. After three opens, n = 1
// stores 4, which is the very next open.
void RecordingDriver::failOpenNumber(std::size_t n) {
    std::lock_guard lock(mutex_);
    failingOpens_.insert(opens_ + n);
}

void RecordingDriver::failControlNumber(std::size_t n) {
    std::lock_guard lock(mutex_);
    failingControls_.insert(controls_ + n);
}

// The predicate runs inside control with mutex_ held, so it must not call a method of this driver
// that locks. It sees the handle, code, input and outputSize, but not yet the output bytes or the
// result. Predicates add up and stay for the life of the object.
void RecordingDriver::failControlsWhere(std::function<bool(const Event &)> predicate) {
    std::lock_guard lock(mutex_);
    failPredicates_.push_back(std::move(predicate));
}

void RecordingDriver::failVendorRequest(uint8_t request) {
    // isVendor() has to come first: request() reads input byte 4, which other controls need not
    // have.
    failControlsWhere([request](const Event &e) { return e.isVendor() && e.request() == request; });
}

void RecordingDriver::failAllControls() {
    failControlsWhere([](const Event &) { return true; });
}

void RecordingDriver::setVendorAnswer(uint8_t request, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    vendorAnswers_[request] = std::move(bytes);
}

// Each request code has its own queue, so answers for different codes do not disturb each other's
// order.
void RecordingDriver::queueVendorAnswer(uint8_t request, std::vector<uint8_t> bytes) {
    std::lock_guard lock(mutex_);
    queuedVendorAnswers_[request].push_back(std::move(bytes));
}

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

// Returns a copy taken under the lock. The filters below iterate over such a copy without locking
// themselves; holding the non-recursive mutex_ while calling this would deadlock.
std::vector<Event> RecordingDriver::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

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
    // The 64-bit start value makes the sum 64-bit too; a plain 0 would add up in int.
    return std::accumulate(pauses.begin(), pauses.end(), uint64_t{0});
}

std::size_t RecordingDriver::openCount() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

std::size_t RecordingDriver::openHandles() const {
    std::lock_guard lock(mutex_);
    return live_.size();
}

// Empties the log only. Open and control counts, live handles, pending failures and unused answers
// carry on, so a test can drop its setup traffic without shifting the scripted numbers.
void RecordingDriver::clearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void *RecordingDriver::openThunk(void *context, const char *path) {
    return static_cast<RecordingDriver *>(context)->open(path);
}

int RecordingDriver::controlThunk(void *context, void *handle, uint32_t code, const void *input,
                                  uint32_t inputSize, void *output, uint32_t outputSize,
                                  uint32_t *bytesReturned) {
    return static_cast<RecordingDriver *>(context)->control(handle, code, input, inputSize, output,
                                                            outputSize, bytesReturned);
}

void RecordingDriver::closeThunk(void *context, void *handle) {
    static_cast<RecordingDriver *>(context)->close(handle);
}

void RecordingDriver::sleepThunk(void *context, uint32_t milliseconds) {
    static_cast<RecordingDriver *>(context)->sleep(milliseconds);
}

void *RecordingDriver::open(const char *path) {
    std::lock_guard lock(mutex_);
    Event event;
    event.kind = Event::Kind::Open;
    event.path = path ? path : "";
    // Failed opens are counted as well, so the numbers given to failOpenNumber refer to attempts,
    // not successes.
    const std::size_t number = ++opens_;
    const bool fails = unplugged_.count(event.path) || failingOpens_.count(number);
    if (!fails) {
        event.handle = reinterpret_cast<void *>(nextHandle_);
        // Handles run 0x1000, 0x1010, 0x1020 and are not reused, so a closed handle stays
        // recognisable as dead even after later opens.
        nextHandle_ += 0x10;
        live_.insert(event.handle);
    }
    event.ok = !fails;
    events_.push_back(event);
    // Still null when the open failed, which is how the caller learns of it.
    return event.handle;
}

// Runs with mutex_ already held by control. A vendor read takes its code's next queued answer,
// then the persistent one, else nothing; a bulk read takes the next queued read, then the stream.
// Returns the number of bytes copied.
uint32_t RecordingDriver::answerRead(Event &event, uint8_t *output, uint32_t outputSize) {
    std::vector<uint8_t> answer;
    if (event.isVendor()) {
        auto queued = queuedVendorAnswers_.find(event.request());
        if (queued != queuedVendorAnswers_.end() && !queued->second.empty()) {
            answer = std::move(queued->second.front());
            queued->second.pop_front();
        } else if (auto fixed = vendorAnswers_.find(event.request()); fixed != vendorAnswers_.end()) {
            answer = fixed->second;
        }
    } else if (!queuedReads_.empty()) {
        answer = std::move(queuedReads_.front());
        queuedReads_.pop_front();
    } else {
        // The stream keeps what does not fit. With 100 bytes and 64-byte reads, the answers are
        // 64, then 36, then 0 bytes.
        const std::size_t n = std::min<std::size_t>(outputSize, stream_.size());
        answer.assign(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
        stream_.erase(stream_.begin(), stream_.begin() + static_cast<std::ptrdiff_t>(n));
    }
    // A scripted answer longer than the buffer is cut, and the rest of a queued one is lost
    // because it has already been popped: 100 queued bytes read into 64 give 64, and the next read
    // starts on the next entry.
    const uint32_t n = std::min<uint32_t>(outputSize, static_cast<uint32_t>(answer.size()));
    if (n) std::memcpy(output, answer.data(), n);
    // Logs the bytes delivered, not the whole scripted answer.
    event.output.assign(answer.begin(), answer.begin() + n);
    return n;
}

int RecordingDriver::control(void *handle, uint32_t code, const void *input, uint32_t inputSize,
                             void *output, uint32_t outputSize, uint32_t *bytesReturned) {
    std::lock_guard lock(mutex_);
    Event event;
    event.kind = Event::Kind::Control;
    event.handle = handle;
    event.code = code;
    event.outputSize = outputSize;
    const auto *in = static_cast<const uint8_t *>(input);
    if (in) event.input.assign(in, in + inputSize);
    const std::size_t number = ++controls_;
    // A handle that was never given out, or is already closed, fails like a scripted failure.
    bool fails = !live_.count(handle) || failingControls_.count(number);
    // Once fails is true the remaining predicates are skipped, so one that counts its calls does
    // not see every control.
    for (const auto &predicate : failPredicates_) fails = fails || predicate(event);
    // A vendor request goes either way; a first input byte of 1 makes it a read. The size check
    // keeps direction() from throwing on an empty block.
    const bool isRead = code == SCOPE_IOCTL_BULK_READ ||
                        (event.isVendor() && event.input.size() >= 1 && event.direction() == 1);
    auto *out = static_cast<uint8_t *>(output);
    uint32_t returned = 0;
    // Outgoing data arrives in the output buffer, so a write's bytes are taken from there, and
    // logged even when the control fails.
    if (!isRead && out) event.output.assign(out, out + outputSize);
    // A failing read leaves the script untouched, so a retry still gets the answer meant for it.
    if (isRead && !fails && out) returned = answerRead(event, out, outputSize);
    // Stays 0 for writes and for failed reads.
    if (bytesReturned) *bytesReturned = returned;
    event.ok = !fails;
    events_.push_back(event);
    return fails ? 0 : 1;
}

void RecordingDriver::close(void *handle) {
    std::lock_guard lock(mutex_);
    Event event;
    event.kind = Event::Kind::Close;
    event.handle = handle;
    // Erasing an unknown handle does nothing, yet the close is logged, so a double close shows up
    // in the trace.
    live_.erase(handle);
    events_.push_back(event);
}

void RecordingDriver::sleep(uint32_t milliseconds) {
    std::lock_guard lock(mutex_);
    Event event;
    event.kind = Event::Kind::Sleep;
    event.milliseconds = milliseconds;
    // Pauses share the log with controls, which lets a test check where a pause falls between
    // transfers and not just its length.
    events_.push_back(event);
}

}  // namespace scope::test
