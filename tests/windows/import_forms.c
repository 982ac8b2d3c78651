/* Calls one export of each form through the import libraries it is linked
 * against, against the simulator: scopesim's C functions (plain names), a
 * __stdcall function of scopelink exported under its plain name
 * (scopelinkSetDriver, on x86 the symbol scopelinkSetDriver@4), one exported
 * under its decorated name on x86 (dsoSetLogicData, _dsoSetLogicData@8), and
 * one of scopekit (sdSearchDevice), and scopeusb's C functions (scopeusbDriver
 * refusing a text, plain names). An import library that names a symbol or
 * an export wrongly fails the link, or the call. Exits non-zero, naming each
 * failed check. */
#include <stdint.h>
#include <stdio.h>

#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"
#include "scope/usb.h"

#define UNIT 0 /* the simulator plugs in unit 0 */
#define LOGIC_BYTE 0x5A

static int failures = 0;

static void check(int condition, const char *what) {
    if (!condition) {
        printf("FAIL: %s\n", what);
        ++failures;
    }
}

int main(void) {
    ScopeSim *sim = scopesimCreate();
    ScopeSimStatus status;
    char message[128] = "";

    check(sim != NULL, "scopesimCreate gives a simulator");
    if (sim == NULL) return 1;
    scopelinkSetDriver(scopesimDriver(sim));
    check(sdSearchDevice(UNIT) == 1, "sdSearchDevice finds the simulated unit");
    check(dsoSetLogicData(UNIT, LOGIC_BYTE) == 1, "dsoSetLogicData gives 1");
    check(scopesimGetStatus(sim, UNIT, &status) == 1 && status.logicData == LOGIC_BYTE,
          "the simulated unit got the logic byte");
    scopelinkSetDriver(NULL);
    scopesimDestroy(sim);
    check(scopeusbDriver("winusb=1", message, sizeof message) == NULL && message[0] != '\0',
          "scopeusbDriver refuses winusb=1 without a guid, saying why");
    printf("import_forms: %d failures\n", failures);
    return failures == 0 ? 0 : 1;
}
