#pragma once
// The fault-injecting driver adapter: a ScopeDriver table that wraps another
// one (the simulator's, a scripted device's) and passes every call on,
// unless a rule makes it fail or cuts its answer. It counts the calls, keeps
// track of the open handles, checks that the library keeps the seam's
// contract, and logs every call on request. It pauses only through the
// wrapped table's sleep, and not at all where that has none.
//
// The rules run under the adapter's lock, one call at a time: they must not
// call the adapter back.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "scope/driver.h"
#include "tests/kit/driver_table.h"

namespace scope::test {

// One call through the adapter. A rule sees it before the call is passed on;
// the log keeps it as it ended.
struct Event {
    enum class Kind { Open, Control, Close, Sleep };
    Kind kind{};
    std::size_t number = 0;       // Open, Control: 1-based, counted since restartCount()
    std::string path;             // Open
    void *handle = nullptr;       // Open (result), Control, Close
    uint32_t unit = 0;            // Control: the unit number that ends the handle's path
    uint32_t code = 0;            // Control
    std::vector<uint8_t> input;   // Control: the input buffer
    std::vector<uint8_t> output;  // Control: bytes sent (writes) or answered (reads)
    uint32_t outputSize = 0;      // Control: size of the output buffer
    bool deviceToHost = false;    // Control: a read (bulk read or vendor read)
    bool ok = false;              // Open: a handle was given; Control: the result
    uint32_t milliseconds = 0;    // Sleep

    bool isVendor() const { return kind == Kind::Control && code == SCOPE_IOCTL_VENDOR_REQUEST; }
    bool isBulkWrite() const { return kind == Kind::Control && code == SCOPE_IOCTL_BULK_WRITE; }
    bool isBulkRead() const { return kind == Kind::Control && code == SCOPE_IOCTL_BULK_READ; }
    bool isRead() const { return kind == Kind::Control && deviceToHost; }
    // Vendor-request block fields.
    uint8_t direction() const { return input.at(kDirectionByte); }
    uint8_t request() const { return input.at(kRequestByte); }
    uint16_t value() const { return static_cast<uint16_t>(input.at(6) | (input.at(7) << 8)); }
    // One line: "open \\.\ORVEX-0", "close", "sleep 50", "write 05 00",
    // "read 512", "vendor out B3 0000: 0f 03 ...", "vendor in A2 0008: 12 34".
    std::string describe() const;
};

std::string hexBytes(const std::vector<uint8_t> &bytes);

// What the adapter does with one control. Keep and Claim change reads only;
// a write they are given is passed on as it is.
struct Verdict {
    enum class Action {
        Pass,   // passed on as it is
        Fail,   // not passed on: it fails and moves no byte
        Keep,   // passed on, and only the first `bytes` bytes of the answer reach the caller
        Claim,  // passed on, and `bytes` are reported, however many the buffer holds
    };
    Action action = Action::Pass;
    uint32_t bytes = 0;

    static Verdict pass() { return {}; }
    static Verdict fail() { return {Action::Fail, 0}; }
    static Verdict keep(uint32_t bytes) { return {Action::Keep, bytes}; }
    static Verdict claim(uint32_t bytes) { return {Action::Claim, bytes}; }
};

class FaultingDriver {
public:
    // True for an open that fails without reaching the wrapped table.
    using OpenRule = std::function<bool(const Event &open)>;
    using ControlRule = std::function<Verdict(const Event &control)>;
    // Told of every breach of the seam's contract: a control or close on a
    // handle that is not open, an open without a path, a control without a
    // place for its byte count or with a null buffer of nonzero size.
    using MisuseHandler = std::function<void(const char *what)>;

    // Wraps a copy of `inner`, whose context must outlive the adapter.
    explicit FaultingDriver(const ScopeDriver &inner);
    FaultingDriver(const FaultingDriver &) = delete;
    FaultingDriver &operator=(const FaultingDriver &) = delete;

    // The table to attach; it stays valid as long as the adapter.
    const ScopeDriver *table() const { return &table_; }

    // An empty rule passes every call on.
    void setOpenRule(OpenRule rule);
    void setControlRule(ControlRule rule);
    void setMisuseHandler(MisuseHandler handler);
    // Numbers opens and controls from 1 again.
    void restartCount();
    // Logs every call from now on (off at first).
    void record(bool on);

    // Opens and controls since restartCount(), failed ones too.
    std::size_t openCalls() const;
    std::size_t controlCalls() const;
    // Handles the wrapped table gave and the closes of them, over the
    // adapter's life; the handles still open; the misuses so far.
    std::size_t opens() const;
    std::size_t closes() const;
    std::size_t openHandles() const;
    std::size_t misuses() const;

    std::vector<Event> events() const;
    void clearEvents();

private:
    template <class>
    friend struct DriverThunks;

    void *open(const char *path);
    int control(const ControlCall &call);
    void close(void *handle);
    void sleep(uint32_t milliseconds);

    int perform(const Verdict &verdict, const ControlCall &call, uint32_t &returned);
    void misuse(const char *what);
    void log(Event event);

    const ScopeDriver inner_;
    const ScopeDriver table_;
    mutable std::mutex mutex_;
    OpenRule openRule_;
    ControlRule controlRule_;
    MisuseHandler misuseHandler_;
    std::map<void *, uint32_t> units_;  // open handles and the units of their paths
    std::size_t openCalls_ = 0;
    std::size_t controlCalls_ = 0;
    std::size_t opens_ = 0;
    std::size_t closes_ = 0;
    std::size_t misuses_ = 0;
    bool recording_ = false;
    std::vector<Event> events_;
};

}  // namespace scope::test
