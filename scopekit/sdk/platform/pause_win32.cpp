// The driver seam's pause on Windows. scopekit.dll imports from scopelink.dll
// nothing but the functions it binds by ordinal, which every scopelink.dll
// offers, so that it loads beside one that lacks this project's additions.
// scopelinkSleep is one of them: it is looked up by name in the scopelink.dll
// that is loaded, once, and where that has none the pause is Sleep.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "scopekit/sdk/binding.h"

namespace scope::sdk::device {
namespace {

using SeamSleep = decltype(&::scopelinkSleep);

// The module scopekit.dll's ordinal imports come from: loaded before
// scopekit.dll itself, and kept while scopekit.dll is.
constexpr wchar_t kScopelinkModule[] = L"scopelink.dll";

SeamSleep lookUpSeamSleep() {
    const HMODULE scopelink = GetModuleHandleW(kScopelinkModule);
    if (!scopelink) return nullptr;
    return reinterpret_cast<SeamSleep>(
        reinterpret_cast<void *>(GetProcAddress(scopelink, "scopelinkSleep")));
}

}  // namespace

void sleep(uint32_t milliseconds) {
    static const SeamSleep seamSleep = lookUpSeamSleep();
    if (seamSleep) {
        seamSleep(milliseconds);
    } else {
        Sleep(milliseconds);
    }
}

}  // namespace scope::sdk::device
