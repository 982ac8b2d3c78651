// The default driver on Windows: the instrument's kernel-mode driver, reached
// through its device objects with CreateFileA, DeviceIoControl and
// CloseHandle; pauses are Sleep.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "scopelink/link/platform/platform.h"

namespace scope::link::platform {
namespace {

static_assert(sizeof(DWORD) == sizeof(uint32_t), "DeviceIoControl counts bytes in 32 bits");

// Write access with write sharing only, so that a second handle to the same
// unit may be open at once; synchronous I/O.
void *openDeviceObject(void *, const char *path) {
    HANDLE handle =
        CreateFileA(path, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    return handle == INVALID_HANDLE_VALUE ? nullptr : handle;
}

int controlDeviceObject(void *, void *handle, uint32_t code, const void *input, uint32_t inputSize,
                        void *output, uint32_t outputSize, uint32_t *bytesReturned) {
    return DeviceIoControl(handle, code, const_cast<void *>(input), inputSize, output, outputSize,
                           reinterpret_cast<DWORD *>(bytesReturned), nullptr);
}

void closeDeviceObject(void *, void *handle) { CloseHandle(handle); }

// No sleep callback: the library's pauses then come to sleepFor().
constexpr ScopeDriver kWin32Driver{nullptr, openDeviceObject, controlDeviceObject,
                                   closeDeviceObject, nullptr};

}  // namespace

const ScopeDriver &defaultDriver() { return kWin32Driver; }

void sleepFor(uint32_t milliseconds) { Sleep(milliseconds); }

}  // namespace scope::link::platform
