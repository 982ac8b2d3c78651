#pragma once
// Whether the program runs with the USB preload (usb_preload.cpp) under
// umockdev-wrapper: then every simulator it attaches is served on the fake
// USB bus and reached through libscopeusb.

#include <dlfcn.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace scope::test {

inline constexpr const char *kUsbPreloadName = "libscope_usb_preload";

inline bool underUsbPreload() {
    const char *preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "libumockdev-preload") &&
           std::strstr(preload, kUsbPreloadName);
}

// The transfers the fake bus answered for the simulator served now (0 when
// it serves none, or without the preload).
inline uint64_t usbPreloadTransfers() {
    using Count = uint64_t();
    void *found = dlsym(RTLD_DEFAULT, "scopeTestUsbTransfers");
    return found ? reinterpret_cast<Count *>(found)() : 0;
}

}  // namespace scope::test
