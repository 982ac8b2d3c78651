// Checks scopelink's Win32 platform backends on a machine without the instrument:
// - with the default driver no device object opens, and the exports give their
//   failure results without touching the caller's buffers;
// - a vendor request runs its driver call on a worker thread other than the
//   caller's and completes;
// - after a hundred vendor requests to warm up, a hundred more leave no handle
//   and no heap memory behind;
// - when no worker thread can be started, the request fails, its driver call
//   never runs, and nothing is left behind either.
// Exits non-zero, naming every failed check.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "process_counts.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace {

int failures = 0;

bool check(bool ok, const char *what) {
    if (!ok) {
        ++failures;
        std::printf("FAILED: %s\n", what);
    }
    return ok;
}

// --- a driver that records which thread makes each call

struct Recorder {
    DWORD callerThread = 0;
    long opens = 0;
    long closes = 0;
    long controls = 0;
    long controlsOnCaller = 0;
    uint32_t lastCode = 0;
    uint8_t lastRequest = 0;
    // The thread the last control ran on, so that the test can let it end
    // before it goes on: a worker that has answered may still be on its way
    // out, holding handles of its own for a moment.
    HANDLE worker = nullptr;
};

Recorder recorder;
char fakeDevice;  // its address is the handle

void *recordOpen(void *context, const char *) {
    ++static_cast<Recorder *>(context)->opens;
    return &fakeDevice;
}

// Answers every read with the bytes 1, 2, 3, ...
int recordControl(void *context, void *, uint32_t code, const void *input, uint32_t, void *output,
                  uint32_t outputSize, uint32_t *bytesReturned) {
    auto &seen = *static_cast<Recorder *>(context);
    ++seen.controls;
    if (GetCurrentThreadId() == seen.callerThread) ++seen.controlsOnCaller;
    if (!seen.worker)
        DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &seen.worker,
                        SYNCHRONIZE, FALSE, 0);
    seen.lastCode = code;
    seen.lastRequest = static_cast<const uint8_t *>(input)[4];
    auto *bytes = static_cast<uint8_t *>(output);
    for (uint32_t i = 0; i < outputSize; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    if (bytesReturned) *bytesReturned = outputSize;
    return 1;
}

void recordClose(void *context, void *) { ++static_cast<Recorder *>(context)->closes; }

void recordSleep(void *, uint32_t) {}

const ScopeDriver recordingDriver{&recorder, recordOpen, recordControl, recordClose, recordSleep};

constexpr uint32_t kLevelCount = 16;

uint16_t readLevels(uint16_t *levels) { return dsoGetChannelLevel(0, levels, kLevelCount); }

// Returns once the worker thread of the last control has ended, and lets go
// of it.
void joinWorker(Recorder &seen) {
    if (!seen.worker) return;
    WaitForSingleObject(seen.worker, INFINITE);
    CloseHandle(seen.worker);
    seen.worker = nullptr;
}

constexpr size_t kBatch = 100;

// A batch of vendor requests, each on a worker of its own; true when every
// one answered. Each request's worker has ended before the next request
// starts, so that the counts do not depend on timing: workers that overlap
// on their way out hold handles for a moment, and per-thread data kept for
// reuse grows with the most threads that ever ran at once.
bool readLevelsBatch() {
    uint16_t levels[kLevelCount];
    bool allAnswered = true;
    for (size_t i = 0; i < kBatch; ++i) {
        allAnswered &= readLevels(levels) == 1;
        joinWorker(recorder);
    }
    return allAnswered;
}

// --- the checks

void checkNoDeviceObject() {
    for (uint32_t unit : {0u, 1u, 2u, 3u, 7u, 0x10007u}) {
        char what[64];
        std::snprintf(what, sizeof what, "dsoSearchDevice(0x%X) finds no device", unit);
        check(dsoSearchDevice(unit) == 0, what);
    }
    check(sdSearchDevice(0) == 0, "sdSearchDevice(0) finds no device");
    check(dsoCaptureStart(0) == 0, "dsoCaptureStart(0) fails");
    check(dsoGetFPGAVersion(0) == 0, "dsoGetFPGAVersion(0) fails");

    uint32_t address = 0xA5A5A5A5u;
    check(dsoGetCaptureState(0, &address) == 0, "dsoGetCaptureState(0) fails");
    check(address == 0xA5A5A5A5u, "dsoGetCaptureState leaves the address untouched");

    std::vector<uint16_t> ch1(32768, 0xBEEF), ch2(32768, 0xBEEF);
    const CaptureSetup setup{0, 2, 12, 50, 0, 0};
    const ChannelPositions positions{128, 128, 128, 128, 128};
    check(dsoGetChannelData(0, ch1.data(), ch2.data(), &setup, &positions, 0, 0, 0) == 0,
          "dsoGetChannelData(0) fails");
    bool untouched = true;
    for (size_t i = 0; i < ch1.size(); ++i) untouched &= ch1[i] == 0xBEEF && ch2[i] == 0xBEEF;
    check(untouched, "dsoGetChannelData leaves both buffers untouched");

    uint16_t levels[kLevelCount] = {};
    check(readLevels(levels) == 0, "dsoGetChannelLevel(0) fails");
}

void checkWorkerThread() {
    recorder = Recorder{};
    recorder.callerThread = GetCurrentThreadId();
    uint16_t levels[kLevelCount] = {};
    check(readLevels(levels) == 1, "dsoGetChannelLevel through the recording driver gives 1");
    check(recorder.controls == 1, "one vendor request reaches the driver");
    check(recorder.controlsOnCaller == 0, "the vendor request runs on a worker thread");
    check(recorder.lastCode == SCOPE_IOCTL_VENDOR_REQUEST && recorder.lastRequest == 0xA2,
          "the request is a 0xA2 vendor request");
    check(recorder.opens == 1 && recorder.closes == 1, "one open and one close");
    joinWorker(recorder);
    bool answered = true;
    for (uint32_t i = 0; i < kLevelCount; ++i) answered &= levels[i] == i + 1;
    check(answered, "the worker's answer reaches the caller's buffer");
}

// Whatever is made once per process, or once per so many threads, is made in
// the warm-up batch; a second batch then adds nothing.
void checkNothingLeaks() {
    recorder = Recorder{};
    recorder.callerThread = GetCurrentThreadId();
    const bool warmUpAnswered = readLevelsBatch();
    const long handlesBefore = handleCount();
    const size_t heapBefore = heapBytesInUse();
    const bool allAnswered = readLevelsBatch();
    const long handlesAfter = handleCount();
    const size_t heapAfter = heapBytesInUse();

    check(warmUpAnswered && allAnswered && recorder.controls == static_cast<long>(2 * kBatch) &&
              recorder.controlsOnCaller == 0,
          "2 x 100 vendor requests complete, each on a worker thread");
    std::printf("handles (%s): %ld before, %ld after 100 requests\n", handleCountSource,
                handlesBefore, handlesAfter);
    check(handlesBefore > 0, "the handle count can be read");
    check(handlesAfter <= handlesBefore, "100 vendor requests leave no handle behind");
    std::printf("heap bytes in use: %zu before, %zu after\n", heapBefore, heapAfter);
    check(heapAfter <= heapBefore, "100 vendor requests leave no heap memory behind");
}

// Reserves all the address space it can get, down to stretches of 64 KiB, so
// that no thread stack can be reserved; the destructor gives it all back.
// A 32-bit process has 4 GiB at most: 65536 stretches cover it. A 64-bit
// process has 128 TiB, more than a process may hold in mappings: under Wine
// the reservations stop at the host's limit on mappings (65530 on Debian),
// about 15 TiB in and short of the cap, and that leaves no room for a
// thread's stack either. The cap stays, so that a host allowing more mappings
// never has Wine run out of address space for itself: there threadCanStart()
// reports that the exhaustion did not do its job.
class AddressSpaceExhaustion {
public:
    AddressSpaceExhaustion() {
        reserved_.reserve(kMostStretches);  // no allocation once the space is gone
        for (SIZE_T size = kLargest; size >= kSmallest; size /= 2)
            while (reserved_.size() < kMostStretches)
                if (void *taken = VirtualAlloc(nullptr, size, MEM_RESERVE, PAGE_NOACCESS))
                    reserved_.push_back(taken);
                else
                    break;
    }
    ~AddressSpaceExhaustion() {
        for (void *taken : reserved_) VirtualFree(taken, 0, MEM_RELEASE);
    }
    AddressSpaceExhaustion(const AddressSpaceExhaustion &) = delete;
    AddressSpaceExhaustion &operator=(const AddressSpaceExhaustion &) = delete;

private:
    static constexpr SIZE_T kLargest = SIZE_T{1} << 28;
    static constexpr SIZE_T kSmallest = SIZE_T{1} << 16;
    static constexpr size_t kMostStretches = 65536;
    std::vector<void *> reserved_;
};

DWORD WINAPI doNothing(LPVOID) { return 0; }

// Starts a thread that does nothing and waits for it: false when none starts.
bool threadCanStart() {
    const HANDLE thread = CreateThread(nullptr, 0, doNothing, nullptr, 0, nullptr);
    if (thread == nullptr) return false;
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return true;
}

void checkNoWorkerThread() {
    uint16_t levels[kLevelCount];
    for (uint16_t &level : levels) level = 0xBEEF;
    recorder = Recorder{};
    recorder.callerThread = GetCurrentThreadId();
    const long handlesBefore = handleCount();
    uint16_t result = 1;
    {
        const AddressSpaceExhaustion exhausted;
        result = readLevels(levels);
        if (!check(!threadCanStart(), "the exhausted address space leaves no room for a thread"))
            return;
    }
    const long handlesAfter = handleCount();
    check(result == 0, "without a worker thread dsoGetChannelLevel fails");
    check(recorder.controls == 0, "without a worker thread the driver call never runs");
    check(levels[0] == 0xBEEF, "without a worker thread the levels stay untouched");
    check(recorder.opens == recorder.closes, "without a worker thread the unit is closed again");
    check(handlesAfter == handlesBefore, "a request without a worker thread leaves no handle");
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    checkNoDeviceObject();
    scopelinkSetDriver(&recordingDriver);
    checkWorkerThread();
    checkNothingLeaks();
    checkNoWorkerThread();
    scopelinkSetDriver(nullptr);
    check(dsoSearchDevice(0) == 0, "after detaching, the default driver finds no device again");
    if (failures) {
        std::printf("%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("all checks passed\n");
    return 0;
}
