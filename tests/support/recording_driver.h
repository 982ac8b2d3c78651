#pragma once
// A driver table for tests: records every open, control, close and sleep,
// answers reads from a script, fails what it is told to, and never sleeps.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "scope/driver.h"

namespace scope::test {

struct Event {
    enum class Kind { Open, Control, Close, Sleep };
    Kind kind{};
    std::string path;             // Open
    void *handle = nullptr;       // Open (result), Control, Close
    uint32_t code = 0;            // Control
    std::vector<uint8_t> input;   // Control: the input buffer
    std::vector<uint8_t> output;  // Control: bytes sent (writes) or answered (reads)
    uint32_t outputSize = 0;      // Control: size of the output buffer
    bool ok = false;              // Open: a handle was given; Control: the result
    uint32_t milliseconds = 0;    // Sleep

    bool isVendor() const { return kind == Kind::Control && code == SCOPE_IOCTL_VENDOR_REQUEST; }
    bool isBulkWrite() const { return kind == Kind::Control && code == SCOPE_IOCTL_BULK_WRITE; }
    bool isBulkRead() const { return kind == Kind::Control && code == SCOPE_IOCTL_BULK_READ; }
    // Vendor-request block fields.
    uint8_t direction() const { return input.at(0); }
    uint8_t request() const { return input.at(4); }
    uint16_t value() const { return static_cast<uint16_t>(input.at(6) | (input.at(7) << 8)); }
    // One line: "open \\.\ORVEX-0", "close", "sleep 50", "write 05 00",
    // "read 512", "vendor out B3 0000: 0f 03 ...", "vendor in A2 0008: 12 34".
    std::string describe() const;
};

std::string hexBytes(const std::vector<uint8_t> &bytes);
// The path the library opens for a unit: \\.\ORVEX-2.
std::string devicePath(unsigned unit);

class RecordingDriver {
public:
    // Attaches itself with scopelinkSetDriver; the destructor restores the default.
    RecordingDriver();
    ~RecordingDriver();
    RecordingDriver(const RecordingDriver &) = delete;
    RecordingDriver &operator=(const RecordingDriver &) = delete;

    const ScopeDriver *table() const { return &table_; }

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
    static void *openThunk(void *context, const char *path);
    static int controlThunk(void *context, void *handle, uint32_t code, const void *input,
                            uint32_t inputSize, void *output, uint32_t outputSize,
                            uint32_t *bytesReturned);
    static void closeThunk(void *context, void *handle);
    static void sleepThunk(void *context, uint32_t milliseconds);

    void *open(const char *path);
    int control(void *handle, uint32_t code, const void *input, uint32_t inputSize, void *output,
                uint32_t outputSize, uint32_t *bytesReturned);
    void close(void *handle);
    void sleep(uint32_t milliseconds);
    uint32_t answerRead(Event &event, uint8_t *output, uint32_t outputSize);

    ScopeDriver table_{};
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::set<std::string> unplugged_;
    std::set<std::size_t> failingOpens_;     // absolute open numbers
    std::set<std::size_t> failingControls_;  // absolute control numbers
    std::vector<std::function<bool(const Event &)>> failPredicates_;
    std::size_t opens_ = 0;
    std::size_t controls_ = 0;
    std::set<void *> live_;
    uintptr_t nextHandle_ = 0x1000;
    std::map<uint8_t, std::vector<uint8_t>> vendorAnswers_;
    std::map<uint8_t, std::deque<std::vector<uint8_t>>> queuedVendorAnswers_;
    std::deque<std::vector<uint8_t>> queuedReads_;
    std::deque<uint8_t> stream_;
};

}  // namespace scope::test
