/*
 * Stands between a caller and another ScopeDriver table: calls arrive through table_, are counted,
 * checked for misuse and recorded, and go on to the inner table unless a rule or a misuse fails
 * them. A control rule can also shorten an answer or falsify its byte count. The mutex guards the
 * rules, counters, open handles and events. It is released before the inner table or the misuse
 * handler is called, but the rules run while it is held.
 */
#include "tests/kit/faulting_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace scope::test {
namespace {

// The number a device path ends with: 2 for \\.\ORVEX-2.
uint32_t unitOfPath(const std::string &path) {
    // Reads the digits from the right: a path ending in -12 gives 2 * 1 + 1 * 10 = 12. A path
    // without a final digit gives 0.
    uint32_t unit = 0;
    uint32_t scale = 1;
    for (auto it = path.rbegin(); it != path.rend() && *it >= '0' && *it <= '9'; ++it) {
        unit += static_cast<uint32_t>(*it - '0') * scale;
        scale *= 10;
    }
    return unit;
}

std::vector<uint8_t> bytesOf(const void *data, uint32_t size) {
    const auto *first = static_cast<const uint8_t *>(data);
    // A null pointer gives no bytes, whatever the size says.
    return first ? std::vector<uint8_t>(first, first + size) : std::vector<uint8_t>{};
}

}  // namespace

std::string hexBytes(const std::vector<uint8_t> &bytes) {
    std::string text;
    // Room for a space, two hex digits and the terminator.
    char piece[4];
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::snprintf(piece, sizeof piece, i ? " %02x" : "%02x", bytes[i]);
        text += piece;
    }
    return text;
}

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
    // A vendor block shorter than 8 bytes falls through to the plain control line below.
    if (isVendor() && input.size() >= 8) {
        std::snprintf(head, sizeof head, "vendor %s %02X %04X: ", direction() ? "in" : "out",
                      request(), value());
        return head + hexBytes(output);
    }
    std::snprintf(head, sizeof head, "control %06X", code);
    return head;
}

// The table's context is this object's address, so the object must stay where it is while the
// table is in use.
FaultingDriver::FaultingDriver(const ScopeDriver &inner)
    : inner_(inner), table_(driverTable(*this)) {}

void FaultingDriver::setOpenRule(OpenRule rule) {
    std::lock_guard lock(mutex_);
    openRule_ = std::move(rule);
}

void FaultingDriver::setControlRule(ControlRule rule) {
    std::lock_guard lock(mutex_);
    controlRule_ = std::move(rule);
}

void FaultingDriver::setMisuseHandler(MisuseHandler handler) {
    std::lock_guard lock(mutex_);
    misuseHandler_ = std::move(handler);
}

// Restarts only the numbers that the rules see in an event; opens, closes, misuses and the open
// handles carry on.
void FaultingDriver::restartCount() {
    std::lock_guard lock(mutex_);
    openCalls_ = 0;
    controlCalls_ = 0;
}

void FaultingDriver::record(bool on) {
    std::lock_guard lock(mutex_);
    recording_ = on;
}

std::size_t FaultingDriver::openCalls() const {
    std::lock_guard lock(mutex_);
    return openCalls_;
}

std::size_t FaultingDriver::controlCalls() const {
    std::lock_guard lock(mutex_);
    return controlCalls_;
}

// Counts the opens that gave a handle, while openCalls also counts the failed ones.
std::size_t FaultingDriver::opens() const {
    std::lock_guard lock(mutex_);
    return opens_;
}

std::size_t FaultingDriver::closes() const {
    std::lock_guard lock(mutex_);
    return closes_;
}

std::size_t FaultingDriver::openHandles() const {
    std::lock_guard lock(mutex_);
    return units_.size();
}

std::size_t FaultingDriver::misuses() const {
    std::lock_guard lock(mutex_);
    return misuses_;
}

// A copy, so events logged later do not change what the caller holds.
std::vector<Event> FaultingDriver::events() const {
    std::lock_guard lock(mutex_);
    return events_;
}

void FaultingDriver::clearEvents() {
    std::lock_guard lock(mutex_);
    events_.clear();
}

void FaultingDriver::misuse(const char *what) {
    // The handler is copied under the lock and called after it, so it may itself ask this driver
    // for its counts or events. Callers of misuse must not hold the mutex either, since it is
    // taken here.
    MisuseHandler handler;
    {
        std::lock_guard lock(mutex_);
        ++misuses_;
        handler = misuseHandler_;
    }
    if (handler) handler(what);
}

void FaultingDriver::log(Event event) {
    std::lock_guard lock(mutex_);
    if (recording_) events_.push_back(std::move(event));
}

void *FaultingDriver::open(const char *path) {
    // Reported but not stopped: the inner table still gets the null path unless the rule fails the
    // open.
    if (!path) misuse("open without a path");
    Event event;
    event.kind = Event::Kind::Open;
    event.path = path ? path : "";
    bool fails = false;
    {
        std::lock_guard lock(mutex_);
        event.number = ++openCalls_;
        // The rule runs with the mutex held, so it must not call the methods here that lock it.
        fails = openRule_ && openRule_(event);
    }
    if (!fails) event.handle = inner_.open(inner_.context, path);
    event.ok = event.handle != nullptr;
    if (event.ok) {
        std::lock_guard lock(mutex_);
        ++opens_;
        // Remembered so that later controls, which carry only the handle, can be given their unit.
        units_[event.handle] = unitOfPath(event.path);
    }
    void *handle = event.handle;
    log(std::move(event));
    return handle;
}

int FaultingDriver::control(const ControlCall &call) {
    if (!call.bytesReturned) misuse("control without a place for the byte count");
    if (call.outputSize && !call.output) misuse("control with a null buffer of nonzero size");
    Event event;
    event.kind = Event::Kind::Control;
    event.handle = call.handle;
    event.code = call.code;
    event.input = bytesOf(call.input, call.inputSize);
    event.outputSize = call.outputSize;
    event.deviceToHost = isDeviceToHost(call);
    // On the way to the device the buffer already holds the data; on the way back it means nothing
    // until the inner call has succeeded.
    if (!event.deviceToHost) event.output = bytesOf(call.output, call.outputSize);
    Verdict verdict;
    bool open = false;
    {
        std::lock_guard lock(mutex_);
        event.number = ++controlCalls_;
        const auto found = units_.find(call.handle);
        open = found != units_.end();
        if (open) event.unit = found->second;
        // The rule sees a control on a closed handle too, and it counts, but its verdict is then
        // replaced by a failure.
        if (controlRule_) verdict = controlRule_(event);
    }
    if (!open) {
        misuse("control on a handle that is not open");
        verdict = Verdict::fail();
    }
    // The inner table gets this counter in place of the caller's pointer, so it has a place to
    // write even when the caller gave none. It stays 0 when the verdict is to fail.
    uint32_t returned = 0;
    const int result = perform(verdict, call, returned);
    if (call.bytesReturned) *call.bytesReturned = returned;
    event.ok = result != 0;
    if (event.deviceToHost && event.ok)
        event.output = bytesOf(call.output, std::min(returned, call.outputSize));
    log(std::move(event));
    return result;
}

int FaultingDriver::perform(const Verdict &verdict, const ControlCall &call, uint32_t &returned) {
    ControlCall passed = call;
    passed.bytesReturned = &returned;
    // Keep and Claim change what the device answers, so for a control that sends data they count
    // as Pass.
    const bool cutsAnswer =
        verdict.action == Verdict::Action::Keep || verdict.action == Verdict::Action::Claim;
    switch (cutsAnswer && !isDeviceToHost(call) ? Verdict::Action::Pass : verdict.action) {
    case Verdict::Action::Pass: return passOn(inner_, passed);
    case Verdict::Action::Fail: return 0;
    case Verdict::Action::Claim: {
        const int result = passOn(inner_, passed);
        // The caller's buffer holds the true answer; only the count is replaced.
        if (result) returned = verdict.bytes;
        return result;
    }
    case Verdict::Action::Keep: break;
    }
    // The whole answer into a buffer of the adapter's, then its first bytes on.
    std::vector<uint8_t> answer(call.outputSize);
    passed.output = answer.data();
    const int result = passOn(inner_, passed);
    // With 10 bytes to keep, 64 returned and a buffer of 512, the caller gets 10, and the rest of
    // its buffer stays untouched.
    returned = result ? std::min({verdict.bytes, returned, call.outputSize}) : 0;
    if (returned && call.output) std::memcpy(call.output, answer.data(), returned);
    return result;
}

void FaultingDriver::close(void *handle) {
    bool open = false;
    {
        std::lock_guard lock(mutex_);
        // Erased before the inner close: were the order reversed, a handle value given out again
        // by a concurrent open could lose its new entry. A second close finds nothing and does not
        // reach the inner table.
        open = units_.erase(handle) == 1;
        if (open) ++closes_;
    }
    if (open) {
        inner_.close(inner_.context, handle);
    } else {
        misuse("close of a handle that is not open");
    }
    Event event;
    event.kind = Event::Kind::Close;
    event.handle = handle;
    log(std::move(event));
}

void FaultingDriver::sleep(uint32_t milliseconds) {
    // The sleep callback may be null; the pause is then only recorded.
    if (inner_.sleep) inner_.sleep(inner_.context, milliseconds);
    Event event;
    event.kind = Event::Kind::Sleep;
    event.milliseconds = milliseconds;
    log(std::move(event));
}

}  // namespace scope::test
