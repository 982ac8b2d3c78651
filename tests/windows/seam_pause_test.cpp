// sdGetDataSleep's pause, with the scopelink.dll that sits beside scopekit.dll:
//   seam_pause_test seam      our scopelink.dll: the pause goes through
//                             scopelinkSleep to the driver's sleep callback,
//                             and scopekit.dll does not call Sleep;
//   seam_pause_test fallback  a scopelink.dll with nothing but the functions
//                             scopekit.dll binds by ordinal: scopekit.dll
//                             loads, reaches it by ordinal, and pauses with
//                             Sleep.
// The program imports nothing from scopelink.dll, so that it starts beside
// either. Sleep is replaced in scopekit.dll's import table by a recorder: no
// case waits.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "scope/driver.h"
#include "scope/scopekit.h"
#include "tests/windows/check.h"

namespace {

using scope::wintest::check;

// Timebase 20 with the short record pauses 100 ms after a restart.
constexpr CaptureSetup kPausingSetup{0, 2, 20, 50, 0, 0};
constexpr uint32_t kPauseMs = 100;
constexpr uint32_t kStandInUnit = 0x5A;  // the one unit the stand-in finds

std::vector<uint32_t> sleepCalls;
std::vector<uint32_t> driverSleeps;

void WINAPI recordSleep(DWORD milliseconds) { sleepCalls.push_back(milliseconds); }

void recordDriverSleep(void *, uint32_t milliseconds) { driverSleeps.push_back(milliseconds); }

// Points `module`'s import of `function` from `dll` at `replacement`; false
// when the module has no such import.
bool replaceImport(HMODULE module, const char *dll, const char *function, void *replacement) {
    auto *const base = reinterpret_cast<BYTE *>(module);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &imports =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto *entry =
             reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(base + imports.VirtualAddress);
         entry->Name != 0; ++entry) {
        if (_stricmp(reinterpret_cast<const char *>(base + entry->Name), dll) != 0) continue;
        const auto *names =
            reinterpret_cast<const IMAGE_THUNK_DATA *>(base + entry->OriginalFirstThunk);
        auto *slots = reinterpret_cast<IMAGE_THUNK_DATA *>(base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots) {
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto *byName =
                reinterpret_cast<const IMAGE_IMPORT_BY_NAME *>(base + names->u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(byName->Name), function) != 0) continue;
            DWORD protection = 0;
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                           &protection);
            slots->u1.Function = reinterpret_cast<ULONG_PTR>(replacement);
            VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, protection, &protection);
            return true;
        }
    }
    return false;
}

// An export of the loaded scopelink.dll, or null.
template <typename Function>
Function scopelinkExport(const char *name) {
    const HMODULE scopelink = GetModuleHandleW(L"scopelink.dll");
    if (!scopelink) return nullptr;
    return reinterpret_cast<Function>(reinterpret_cast<void *>(GetProcAddress(scopelink, name)));
}

void pauseGoesThroughTheSeam() {
    const auto setDriver = scopelinkExport<decltype(&scopelinkSetDriver)>("scopelinkSetDriver");
    if (!check(setDriver != nullptr, "our scopelink.dll exports scopelinkSetDriver")) return;
    const ScopeDriver driver{nullptr, nullptr, nullptr, nullptr, recordDriverSleep};
    setDriver(&driver);
    check(sdGetDataSleep(&kPausingSetup) == 1, "sdGetDataSleep gives 1");
    setDriver(nullptr);
    check(driverSleeps == std::vector<uint32_t>{kPauseMs},
          "the driver's sleep callback sees the one pause of 100 ms");
    check(sleepCalls.empty(), "scopekit.dll does not call Sleep");
}

void pauseFallsBackToSleep() {
    check(scopelinkExport<void (*)()>("scopelinkSleep") == nullptr,
          "the scopelink.dll beside scopekit.dll is the stand-in without scopelinkSleep");
    check(sdSearchDevice(kStandInUnit) == 1, "scopekit.dll reaches the stand-in by ordinal");
    check(sdGetDataSleep(&kPausingSetup) == 1, "sdGetDataSleep gives 1");
    check(sleepCalls == std::vector<uint32_t>{kPauseMs}, "scopekit.dll pauses with Sleep(100)");
}

}  // namespace

int main(int argc, char **argv) {
    const std::string_view mode = argc == 2 ? argv[1] : "";
    if (mode != "seam" && mode != "fallback") {
        std::printf("usage: seam_pause_test seam|fallback\n");
        return 2;
    }
    // A scopekit.dll that does not import Sleep cannot call it either.
    const bool sleepReplaced = replaceImport(GetModuleHandleW(L"scopekit.dll"), "kernel32.dll",
                                             "Sleep", reinterpret_cast<void *>(recordSleep));
    if (mode == "seam") {
        pauseGoesThroughTheSeam();
    } else if (check(sleepReplaced, "scopekit.dll imports Sleep from kernel32.dll")) {
        pauseFallsBackToSleep();
    }
    return scope::wintest::finish("seam_pause_test");
}
