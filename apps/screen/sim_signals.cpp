/*
 * Hands the options' signals to the simulator input by input and names the option behind the first
 * one refused.
 */
#include "apps/screen/sim_signals.h"

namespace demo {

const char *attachSignals(ScopeSim *sim, uint32_t unit, const Options &o) {
    if (scopesimSetSignal(sim, unit, 0, &o.ch1) != 1 ||
        scopesimSetExternalSignal(sim, unit, &o.ch1) != 1) {
        return "--ch1";
    }
    if (scopesimSetSignal(sim, unit, 1, &o.ch2) != 1) return "--ch2";
    return nullptr;
}

}  // namespace demo
