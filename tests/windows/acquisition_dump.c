/* Runs simulated acquisitions through the SDK and prints everything they
 * give the application, as hex: the level table, the calibrated records of
 * both channels, the display buffers of the interpolating timebases and the
 * 500-value traces. Built for Linux and for Windows from this one source; a
 * test compares the two outputs byte for byte. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scope/sim.h"

#define LEVEL_ENTRIES 44
/* Holds the long record and also the largest display buffer, 32768 values each. */
#define RECORD_CAPACITY 32768
#define TRACE_VALUES 500
#define DC_COUPLING 1
#define MAX_POLLS 50

typedef struct Case {
    const char *name;
    uint16_t timebase;
    uint16_t channelMode;
    uint16_t triggerPosition;
    uint16_t recordLength; /* the SDK's code: 10 short, else long */
    uint32_t voltIndex;
    double noise;
} Case;

/* Timebases 5 and 2 take the display branch of drawable(), with 10240 and 32768 points; the other
   three go straight from record to trace. */
static const Case cases[] = {
    {"timebase 16, short record", 16, 2, 50, 10, 5, 0.0},
    {"timebase 20, long record, noise", 20, 2, 30, 3, 6, 0.05},
    {"timebase 5, CH1 alone, sin(x)/x", 5, 0, 50, 10, 4, 0.0},
    {"timebase 2, both channels, sin(x)/x", 2, 2, 70, 10, 5, 0.0},
    {"timebase 30, slow", 30, 2, 50, 10, 5, 0.0},
};

/* These buffers start zeroed and are not cleared between cases, so whatever a call leaves
   unwritten prints as the earlier content. */
static uint16_t ch1[RECORD_CAPACITY];
static uint16_t ch2[RECORD_CAPACITY];
static uint16_t display[RECORD_CAPACITY];
static uint16_t trace[TRACE_VALUES];

/* A line break comes before every 32nd word, the first included: the 44 level entries print as
   rows of 32 and 12. */
static void dump(const char *what, const uint16_t *words, uint32_t count) {
    uint32_t i;
    printf("%s:", what);
    for (i = 0; i < count; ++i) printf("%s%04x", i % 32 ? " " : "\n", words[i]);
    printf("\n");
}

static void feedSignals(ScopeSim *sim, double noise) {
    ScopeSimSignal signal;
    scopesimSignalInit(&signal, SCOPESIM_SINE, 1000.0, 1.0);
    signal.noise = noise;
    scopesimSetSignal(sim, 0, 0, &signal);
    scopesimSignalInit(&signal, SCOPESIM_SQUARE, 5000.0, 0.5);
    signal.noise = noise;
    scopesimSetSignal(sim, 0, 1, &signal);
}

/* Above timebase 9 the trace is made from the record itself; up to 9 it is made from the display
   buffer, which must therefore be filled first. */
static void drawable(const char *channel, const CaptureSetup *setup, const uint16_t *record) {
    char what[64];
    const uint16_t *traced = record;
    if (setup->timebase <= 9) {
        const uint32_t points = setup->timebase < 5 ? 32768u : 10240u;
        sdChannelDataBuffer(setup, 1, display, record);
        snprintf(what, sizeof what, "%s display", channel);
        dump(what, display, points);
        traced = display;
    }
    sdGetDisplayData(setup, trace, traced);
    snprintf(what, sizeof what, "%s trace", channel);
    dump(what, trace, TRACE_VALUES);
}

/* The analysis of a record: its spectrum, the device-side stretch and the
 * software trigger search. Doubles print exactly (%a). The spectra are those
 * of the rectangular and triangular windows: the others take a cosine per
 * point from the platform's maths library, whose last bit differs between C
 * runtimes (the transform itself takes one cosine and one sine per size). */
static void analysed(const CaptureSetup *setup, const uint16_t *record) {
    static uint16_t reduced[8192];
    static uint16_t stretched[40000];
    static uint16_t searched[RECORD_CAPACITY];
    double spectrum[512];
    static const uint16_t windows[] = {0, 4};
    size_t w;
    uint32_t i;
    printf("reduce %u\n", dsoFFTGetSamples(record, 512, reduced));
    dump("reduced", reduced, 1024);
    for (w = 0; w < sizeof windows / sizeof windows[0]; ++w) {
        const uint16_t window = windows[w];
        FftSetup fft;
        memset(&fft, 0, sizeof fft);
        fft.windowType = window;
        fft.binCount = 512;
        fft.divisionValue = 0.5;
        printf("spectrum, window %u: %u", window, dsoFFT(&fft, reduced, 80, spectrum));
        for (i = 0; i < 512; ++i) printf("%s%a", i % 8 ? " " : "\n", spectrum[i]);
        printf("\n");
    }
    printf("stretch %u\n", dsoFFTBuffer(setup, 4, stretched, record));
    dump("stretched", stretched, setup->timebase < 4 ? 40000u : 10240u);
    memcpy(searched, record, sizeof searched);
    printf("trigger found at %u\n",
           sdSoftFindTriggerPoint(setup->triggerPosition, 0, 80, 0, searched));
    dump("searched", searched, 10240);
}

static int runCase(const Case *c) {
    CaptureSetup setup = {0, c->channelMode, c->timebase, c->triggerPosition, c->recordLength, 0};
    TriggerSettings trigger = {0, 0, 0, 0, 0};
    ChannelPositions positions = {80, 176, 80, 176, 127};
    uint16_t levels[LEVEL_ENTRIES];
    const uint32_t samples = c->recordLength == 10 ? 10240u : 32768u;
    ScopeSim *sim = scopesimCreate();
    int poll, read = 0;

    feedSignals(sim, c->noise);
    scopelinkSetDriver(scopesimDriver(sim));
    printf("== %s\n", c->name);
    printf("levels %u\n", sdGetChannelLevel(0, levels, LEVEL_ENTRIES));
    dump("level table", levels, LEVEL_ENTRIES);
    sdInitLevelRange(0);
    sdSetVoltageAndCoupling(0, c->voltIndex, c->voltIndex, DC_COUPLING, DC_COUPLING,
                            setup.triggerSource);
    sdSetFilt(0, &trigger);
    sdSetOffset(0, &positions, c->voltIndex, c->voltIndex, setup.triggerSource, levels);
    sdSetTriggerAndSampleRate(0, trigger.triggerSlope, &setup, trigger.triggerFilter);
    sdCaptureStart(0);
    sdTriggerEnabled(0);
    for (poll = 0; poll < MAX_POLLS && !read; ++poll)
        read = sdGetData(0, c->voltIndex, c->voltIndex, ch1, ch2, &setup, &trigger, &positions,
                         levels, 0) == 0;
    printf("read after %d poll(s), simulated time %llu ns\n", poll,
           (unsigned long long)scopesimNow(sim));
    dump("CH1 record", ch1, samples);
    dump("CH2 record", ch2, samples);
    drawable("CH1", &setup, ch1);
    drawable("CH2", &setup, ch2);
    analysed(&setup, ch1);
    scopelinkSetDriver(NULL);
    scopesimDestroy(sim);
    return read;
}

int main(void) {
    size_t i;
    int status = 0;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i)
        if (!runCase(&cases[i])) {
            /* Goes to stderr, which keeps it out of the dump on stdout; the remaining cases still
               run. */
            fprintf(stderr, "acquisition_dump: %s: no capture was read\n", cases[i].name);
            status = 1;
        }
    return status;
}
