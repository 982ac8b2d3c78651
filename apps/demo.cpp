// Probes units 0 to 3 through the public API and prints what it finds.
#include <cstdio>

#include "scope/scopelink.h"

int main() {
    int found = 0;
    for (uint32_t unit = 0; unit < 4; ++unit) {
        const bool present = dsoSearchDevice(unit) == 1;
        std::printf("unit %u: %s\n", unit, present ? "present" : "not found");
        if (present) {
            ++found;
        }
    }
    std::printf("%d unit(s) found\n", found);
    return 0;
}
