// Worker thread and waiting rounds with the Win32 API: one thread per job,
// started with the C runtime's _beginthreadex (the job runs driver callbacks,
// which may use the C runtime; MFC's AfxBeginThread, which MinGW does not
// have, starts its threads the same way), and an auto-reset event that the
// worker sets once the job is done. Nothing here needs the C++ thread
// library, which the win32 thread model of MinGW lacks.

#define WIN32_LEAN_AND_MEAN
#include <process.h>
#include <windows.h>

#include "scopelink/link/platform/platform.h"

namespace scope::link::platform {
namespace {

// As in the POSIX backend: past this many yields the wait is a long one (an
// export in the middle of its transfers) and sleeps instead. Sleep(1) is the
// shortest pause Windows offers that leaves the processor to other work.
constexpr uint32_t kYieldingRounds = 1000;
constexpr DWORD kWaitingSleepMs = 1;

// Closes the handle it owns when it goes; null is no handle.
class OwnedHandle {
public:
    explicit OwnedHandle(HANDLE handle) noexcept : handle_(handle) {}
    ~OwnedHandle() {
        if (handle_) CloseHandle(handle_);
    }
    OwnedHandle(const OwnedHandle &) = delete;
    OwnedHandle &operator=(const OwnedHandle &) = delete;

    HANDLE get() const noexcept { return handle_; }
    explicit operator bool() const noexcept { return handle_ != nullptr; }

private:
    HANDLE handle_;
};

// Lives in the caller's frame; the worker touches it last when it sets the
// event, after which the caller may return and the record is gone.
struct WorkerStart {
    void (*job)(void *);
    void *arg;
    HANDLE done;
};

unsigned __stdcall runWorker(void *startRecord) {
    const auto &start = *static_cast<const WorkerStart *>(startRecord);
    start.job(start.arg);
    SetEvent(start.done);
    return 0;
}

HANDLE startThread(WorkerStart &start) {
    // Default security and stack size, normal priority, running at once.
    return reinterpret_cast<HANDLE>(_beginthreadex(nullptr, 0, runWorker, &start, 0, nullptr));
}

}  // namespace

bool runOnWorker(void (*job)(void *), void *arg) {
    const OwnedHandle done(CreateEventA(nullptr, FALSE, FALSE, nullptr));  // auto-reset, unset
    if (!done) return false;
    WorkerStart start{job, arg, done.get()};
    const OwnedHandle worker(startThread(start));
    if (!worker) return false;
    WaitForSingleObject(done.get(), INFINITE);
    return true;
}

void backOff(uint32_t round) {
    if (round < kYieldingRounds) {
        SwitchToThread();
    } else {
        Sleep(kWaitingSleepMs);
    }
}

}  // namespace scope::link::platform
