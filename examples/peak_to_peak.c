/* Captures once from the simulated instrument through the SDK and prints the
 * peak-to-peak voltage of both channels.
 *
 * A consumer of the installed package: it sees only the public headers and
 * links libscopekit, libscopelink (for the driver seam) and libscopesim. */
#include <stdint.h>
#include <stdio.h>

#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

#define VOLT_INDEX 5 /* 0.5 V per division */
#define TIMEBASE 16  /* 1 MS/s */
#define MAX_POLLS 50

static const double voltsPerDivision[SCOPE_VOLT_INDEX_COUNT] = SCOPE_VOLTS_PER_DIVISION;

/* Channel buffers with room for the long record. */
static uint16_t ch1[SCOPE_LONG_RECORD_SAMPLES];
static uint16_t ch2[SCOPE_LONG_RECORD_SAMPLES];

static int findUnit(void) {
    int unit;
    for (unit = 0; unit < SCOPE_UNIT_COUNT; ++unit)
        if (sdSearchDevice((uint32_t)unit)) return unit;
    return -1;
}

static void feedSignals(ScopeSim *sim) {
    ScopeSimSignal signal;
    scopesimSignalInit(&signal, SCOPESIM_SINE, 1000.0, 1.0); /* 2 V peak to peak */
    scopesimSetSignal(sim, 0, 0, &signal);
    scopesimSignalInit(&signal, SCOPESIM_SQUARE, 5000.0, 0.5); /* 1 V peak to peak */
    scopesimSetSignal(sim, 0, 1, &signal);
}

/* Programs ranges, offsets, filters, timebase and trigger, then arms. */
static void programme(uint32_t unit, CaptureSetup *setup, TriggerSettings *trigger,
                      ChannelPositions *positions, uint16_t *levels) {
    sdGetChannelLevel(unit, levels, SCOPE_LEVEL_ENTRIES);
    sdInitLevelRange(unit);
    sdSetVoltageAndCoupling(unit, VOLT_INDEX, VOLT_INDEX, SCOPE_COUPLING_DC, SCOPE_COUPLING_DC,
                            setup->triggerSource);
    sdSetFilt(unit, trigger);
    sdSetOffset(unit, positions, VOLT_INDEX, VOLT_INDEX, setup->triggerSource, levels);
    sdSetTriggerAndSampleRate(unit, trigger->triggerSlope, setup, trigger->triggerFilter);
    sdCaptureStart(unit);
    sdTriggerEnabled(unit);
}

/* Without alternate triggering sdGetData answers 1 while it waits and 0 once
 * it has read a capture into the buffers. */
static int captureOnce(uint32_t unit, CaptureSetup *setup, const TriggerSettings *trigger,
                       const ChannelPositions *positions, const uint16_t *levels) {
    int poll;
    for (poll = 0; poll < MAX_POLLS; ++poll)
        if (sdGetData(unit, VOLT_INDEX, VOLT_INDEX, ch1, ch2, setup, trigger, positions, levels,
                      0) == 0)
            return 1;
    return 0;
}

/* Entry 0 of a buffer is no measured sample. */
static double peakToPeak(const uint16_t *samples) {
    uint16_t low = SCOPE_SAMPLE_MAX, high = SCOPE_SAMPLE_MIN;
    int i;
    for (i = 1; i < SCOPE_SHORT_RECORD_SAMPLES; ++i) {
        if (samples[i] < low) low = samples[i];
        if (samples[i] > high) high = samples[i];
    }
    return (high - low) / SCOPE_COUNTS_PER_DIVISION * voltsPerDivision[VOLT_INDEX];
}

int main(void) {
    /* CH1 trigger, both channels, the short record */
    CaptureSetup setup = {0, 2, TIMEBASE, 50, SCOPE_RECORD_SHORT, 0};
    TriggerSettings trigger = {0, 0, 0, 0, 0}; /* auto sweep, rising */
    ChannelPositions positions = {80, 176, 80, 176, 127};
    uint16_t levels[SCOPE_LEVEL_ENTRIES];
    ScopeSim *sim = scopesimCreate();
    int unit, status = 1;

    feedSignals(sim);
    scopelinkSetDriver(scopesimDriver(sim));
    unit = findUnit();
    if (unit < 0) {
        fprintf(stderr, "peak_to_peak: no unit found\n");
    } else {
        programme((uint32_t)unit, &setup, &trigger, &positions, levels);
        if (captureOnce((uint32_t)unit, &setup, &trigger, &positions, levels)) {
            printf("unit %d: CH1 peak-to-peak %.2f V, CH2 peak-to-peak %.2f V\n", unit,
                   peakToPeak(ch1), peakToPeak(ch2));
            status = 0;
        } else {
            fprintf(stderr, "peak_to_peak: no capture was read\n");
        }
    }
    scopelinkSetDriver(NULL);
    scopesimDestroy(sim);
    return status;
}
