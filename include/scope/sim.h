/* scopesim: a simulated instrument behind the driver seam.
 *
 * The simulator answers the device paths "\\.\ORVEX-0" to "\\.\ORVEX-3" and
 * the three I/O controls of include/scope/driver.h exactly as the instrument
 * does, so scopelink runs against it unchanged:
 *
 *     ScopeSim *sim = scopesimCreate();
 *     scopelinkSetDriver(scopesimDriver(sim));
 *     ... dso* calls ...
 *     scopelinkSetDriver(NULL);
 *     scopesimDestroy(sim);
 *
 * The simulator decodes the wire on its own, on purpose: its packet rows,
 * sample rates, relay slots, ranges, record addresses and factory level
 * table are its own (sim/), not scopelink's tables or common/instrument.h,
 * so that a wrong table in scopelink shows up as a disagreement in the
 * end-to-end tests instead of being shared by both sides.
 *
 * Every function is safe to call from any thread; one lock guards a
 * simulator (vendor requests arrive on scopelink's worker threads). Not
 * promised: scopesimDestroy while another call on that simulator runs or
 * while its driver table is still attached; which transfer a fault set with
 * scopesimFailControls or scopesimShortReads hits when exports on that unit
 * run on several threads (they count the unit's transfers as they arrive);
 * that a log line index names the same line across another thread's calls
 * (old lines go first, scopesimLogClear removes all). Functions
 * returning int give 1 on success and 0 for a bad argument (unit above 3,
 * channel above 1, null pointer, a signal beyond its limits below), and a
 * call that fails changes nothing. Integer arguments take every value their
 * comments do not exclude; in particular any 44 level table entries are
 * accepted, however extreme the positions they give (see "Sample path").
 *
 * Model
 * -----
 * Units. Unit 0 is plugged in at creation, units 1 to 3 are not. Unplugging
 * makes opens fail and every control on a handle still open fail. Plugging a
 * unit back in is a power cycle: the non-volatile memory (level table,
 * device address, calibration bytes, flash image) survives; relays,
 * settings, the capture and the flash chunk counter start afresh.
 *
 * Memory records (vendor request 0xA2, by its value field): 8 is the level
 * table record of 8192 bytes (the 44 factory entries high byte first, the
 * rest 0xFF), read and written from its start for any count up to 8192
 * (a count of 0 moves nothing); 10 is the one-byte device address; 96 the two
 * calibration bytes (255 at creation, "unwritten"). The three are separate
 * records, so writing a long level table does not touch the device address.
 * Other addresses and lengths fail. The flash image (524288 bytes, 0xFF at
 * creation) moves in 8192 chunks of 64 bytes, written with 0xF0 and read
 * with 0xF1, value 0x1E00. A device cannot see the host's handles, so each
 * unit keeps one chunk counter: every flash request that reaches it, failed
 * ones included, lands on the counter's chunk and moves it on by one; after
 * chunk 8191 it wraps to 0, and a request in the other direction than the
 * one before (a read after a write, or a write after a read) starts again
 * at chunk 0. A power cycle starts the counter at 0, as in a fresh device.
 * So a whole image written or read in one go lands in order whenever it
 * follows whole images or a change of direction, while a read that follows
 * another handle's read of N chunks starts at chunk N.
 *
 * Analog front end. The input range (10 mV to 5 V per division, indexes 0
 * to 8) is the range step of command 7 combined with the relays written with
 * 0xE4: "below 3" relay set gives indexes 0 to 2, else "below 6" set gives 3
 * to 5, else 6 to 8. A set coupling relay (coupling code other than 1) is AC
 * coupling: the signal's offset and DC level are removed. The vertical
 * position p of a channel is recovered from its offset word by inverting the
 * offset arithmetic with the level pair of its current range in the unit's
 * level table record (as it stands in memory; a pair of equal levels falls
 * back to the factory pair). The converter then works at 30 counts per
 * division about the raw level that the readout's expansion (x64/60 about p)
 * moves to 255 - p, so after dsoGetChannelData a channel shows 32 counts per
 * division with its 0 V line at 255 - p, clipped to the converter's 0..255.
 * The factory level table has CH1 levels 160 + 120k (position 255) and
 * 3900 - 90k (position 0) for range k, CH2 40 higher and 30 lower, the three
 * trigger pairs all 300/3700, and gains 10000.
 *
 * Trigger. The trigger level position q is recovered from the trigger offset
 * word in the same way; the trigger fires where the source's displayed value
 * (the continuous value on the 32-counts-per-division scale) crosses 255 - q
 * between two samples of the record's time grid: slope bit 0 is rising
 * (previous sample below, this one at or above), 1 falling. The external
 * source (trigger sources 3 and 4) is displayed at 1 V per division about 128.
 *
 * Timing. The sample rate is read from the sample-rate packet's row:
 *   timebase   0-9    10     11   12   13  14  15   16   17   18   19
 *   MS/s      125    100     50   25   10   5 2.5    1  0.5 0.25  0.1
 *   timebase   20     21     22     23     24    25     26-37
 *   MS/s     0.05  0.025   0.01  0.005 0.0025  0.001  0.0001
 * for both channels digitised together (a pair per sample time, CH2 in the
 * even byte). With one channel at timebases 0 to 10 both converters
 * interleave on it: 250 MS/s at 0 to 9, 100 MS/s at 10. Timebases 25 and up
 * keep 256 pairs for the slow readout, which streams them in time order.
 * Timebases 25 to 37 are told from 23 and 24 by the link mode 4 selected
 * after the sample-rate packet.
 *
 * Capture. Command 3 arms (and drops any completed record), command 4 lets
 * the trigger search run once the pre-trigger part has filled, a crossing
 * triggers, command 2 triggers at once (from any state but "triggered"). The
 * capture state answers 0 while armed or idle, 1 while the post-trigger part
 * fills and 2 when complete, with the Gray-coded start address. A record
 * takes the settings in force at its trigger; once complete it is frozen
 * until the next command 3 or 2, so re-programming before command 5 does not
 * change it. Command 5 streams it as the readout expects: 2N bytes, placed so
 * that the readout puts the trigger sample at index trunc(p x N / 100) (the
 * last index at p = 100). Command 5 without a complete record streams the
 * newest N pairs as they stand, to be read with address 0.
 *
 * Clock. Simulated time advances only through the seam's sleep and by
 * SCOPESIM_POLL_STEP_MS at every capture-state request (command 6), which is
 * longer than arming, the longest pre-trigger fill and the search at every
 * timebase, so a capture restarted at every fruitless poll still triggers.
 * The same calls therefore give the same samples on every run, noise
 * included (noise is a hash of the seed and the sample time). The clock
 * stops at SCOPESIM_CLOCK_LIMIT (2^62 ns, about 146 years) and stays there
 * through further sleeps and polls. Captures still work on the stopped
 * clock: a capture-state request then lets the capture run as far as it
 * needs (the trigger search as far as it looks, the post-trigger fill to
 * its end), so its record lies just past the limit.
 *
 * Sample path. The converter clips to 0..255 in floating point before any
 * conversion to an integer, so no signal, position, trigger level or level
 * table, however extreme, can overflow it.
 *
 * Blind spots (settings the wire cannot tell apart, and what the simulator
 * takes them for; tests stay off them):
 *  - Timebase 10 with one channel, and timebase 11, send the same sample-rate
 *    packet. With one channel it is taken as timebase 10 (one channel
 *    interleaved at 100 MS/s): at timebase 11 the digitised channel's buffer
 *    still shows it at 50 MS/s, and the other buffer shows the same channel
 *    one converter step later. With both channels it is taken as timebase 11,
 *    so timebase 10 with trigger source 2 samples at 50 MS/s.
 *  - Timebases 0 to 9 send identical settings (125 MS/s; the display zooms)
 *    and so do 26 to 37.
 *  - Trigger source 2 sends the code of source 0 and triggers on CH1;
 *    sources 3 and 4 differ only by relay slot 2 and both trigger on the
 *    external source. The factory trigger level pairs are equal, so the level
 *    comes out right whichever pair was used.
 *  - On the short record trigger position 100 sends the fields of 0 and is
 *    taken as 0.
 *  - The single-channel readout of the long record is placed like the short
 *    one: trigger sample at index trunc(p x 655.36) of the 65536 samples.
 *  - The combined trigger-and-sample-rate packet (command 1): the long-record
 *    rows of timebases 14 and 15 read as 0 to 9, of 16 and 17 as 11 and 12,
 *    and every slow row as 25; its trigger address gives the position.
 *  - The trigger search looks at no more than SCOPESIM_TRIGGER_SCAN samples
 *    of one capture (for a periodic noise-free source, two of its periods):
 *    a source that does not cross the level within them waits for a force.
 *  - In the alternate-trigger readout a two-channel record lands one sample
 *    early (that readout starts one pair after the address).
 *  - Filters, the logic-data byte, the trigger-input flags and the link
 *    modes other than 4 are recorded (see ScopeSimStatus) and change nothing.
 *  - A waveform's phase is computed in double from the time in nanoseconds:
 *    beyond 2^53 ns (about 104 days) sample times round to a coarser step,
 *    1024 ns near SCOPESIM_CLOCK_LIMIT.
 */
#ifndef SCOPE_SIM_H
#define SCOPE_SIM_H

#include <stdint.h>

#include "scope/abi.h"
#include "scope/driver.h"
#include "scope/records.h"

SCOPE_EXTERN_C_BEGIN

/* The instrument's sizes, as the libraries' callers see them (records.h). */
#define SCOPESIM_UNIT_COUNT SCOPE_UNIT_COUNT
#define SCOPESIM_LEVEL_ENTRIES SCOPE_LEVEL_ENTRIES
#define SCOPESIM_LEVEL_RECORD_SIZE SCOPE_LEVEL_RECORD_SIZE
#define SCOPESIM_FLASH_SIZE SCOPE_FLASH_SIZE
#define SCOPESIM_POLL_STEP_MS 20000
#define SCOPESIM_TRIGGER_SCAN 4194304
/* Limits of a signal source. scopesimSetSignal and scopesimSetExternalSignal
 * reject, and keep the source's previous signal for, a signal with any of:
 *  - a waveform code above SCOPESIM_NOISE,
 *  - a frequency outside 0 to SCOPESIM_MAX_FREQUENCY (1 GHz),
 *  - an amplitude or offset outside -SCOPESIM_MAX_VOLTS to +SCOPESIM_MAX_VOLTS
 *    (+-1 kV; a negative amplitude inverts the waveform or gives a negative
 *    DC level),
 *  - a noise outside 0 to SCOPESIM_MAX_VOLTS (1 kV rms),
 *  - a phase that is not finite (any finite number of degrees is taken
 *    modulo 360),
 * NaN and infinities included. Every field is checked whatever the waveform
 * (a DC source with frequency NaN is refused too); every seed is valid. */
#define SCOPESIM_MAX_FREQUENCY 1e9
#define SCOPESIM_MAX_VOLTS 1000.0
/* Where the simulated clock stops, in nanoseconds: 2^62, about 146 years. */
#define SCOPESIM_CLOCK_LIMIT (UINT64_C(1) << 62)

typedef struct ScopeSim ScopeSim;

typedef enum ScopeSimWaveform {
    SCOPESIM_SINE = 0,
    SCOPESIM_SQUARE = 1,   /* +amplitude for the first half period */
    SCOPESIM_TRIANGLE = 2, /* starts at 0, rising */
    SCOPESIM_SAWTOOTH = 3, /* rises from -amplitude to +amplitude, then drops */
    SCOPESIM_DC = 4,       /* a constant level of `amplitude` volts */
    SCOPESIM_NOISE = 5     /* uniform white noise within +-amplitude */
} ScopeSimWaveform;

typedef struct ScopeSimSignal {
    uint32_t waveform; /* ScopeSimWaveform */
    double frequency;  /* Hz */
    double amplitude;  /* V peak */
    double offset;     /* V added to the waveform (removed by AC coupling) */
    double phase;      /* degrees at simulated time 0 */
    double noise;      /* V rms of Gaussian noise added to the waveform */
    uint32_t seed;     /* seeds the noise and SCOPESIM_NOISE */
} ScopeSimSignal;

/* What a unit has understood from the wire, for tests and the demo. */
typedef struct ScopeSimStatus {
    uint32_t plugged;
    uint32_t highSpeed;
    uint32_t voltIndex[2]; /* 0..8, from the range step and the relays */
    uint32_t acCoupled[2];
    double position[2];     /* from the offset words; 128 before any arrived */
    double triggerLevel;    /* trigger level position, from the offset word */
    uint32_t triggerSource; /* 0, 1, 3 or 4 (source 2 reads as 0) */
    uint32_t fallingSlope;
    uint32_t channelInput; /* 0 = CH1, 1 = CH2, 2 = both */
    uint32_t longRecord;
    uint32_t timebase;        /* 0 stands for 0 to 9, 26 for 26 to 37 */
    double sampleRate;        /* samples per second per channel in the record */
    uint32_t triggerPosition; /* percent */
    uint32_t captureState;    /* 0, 1 or 2, as the capture-state request answers */
    uint32_t filterBits;      /* bit 0 CH1, bit 1 CH2, bit 2 trigger */
    uint32_t logicData;
    uint32_t linkMode; /* 1 to 6, the last one selected; 0 before any */
    uint32_t calTrigState;
} ScopeSimStatus;

SCOPE_API ScopeSim *scopesimCreate(void);
SCOPE_API void scopesimDestroy(ScopeSim *sim);
/* The driver table to attach with scopelinkSetDriver; valid until destroy. */
SCOPE_API const ScopeDriver *scopesimDriver(ScopeSim *sim);

/* Units */
SCOPE_API int scopesimPlug(ScopeSim *sim, uint32_t unit, int plugged);
SCOPE_API int scopesimIsPlugged(const ScopeSim *sim, uint32_t unit);
/* 1: 512-byte bulk reads (high speed, the default); 0: 64-byte (full speed). */
SCOPE_API int scopesimSetHighSpeed(ScopeSim *sim, uint32_t unit, int highSpeed);

/* Identity and memory */
SCOPE_API int scopesimSetFpgaVersion(ScopeSim *sim, uint32_t unit, uint8_t byte0, uint8_t byte1);
SCOPE_API int scopesimSetCalTrigState(ScopeSim *sim, uint32_t unit, uint8_t state);
SCOPE_API int scopesimSetDeviceAddress(ScopeSim *sim, uint32_t unit, uint8_t address);
SCOPE_API int scopesimGetDeviceAddress(const ScopeSim *sim, uint32_t unit, uint8_t *address);
SCOPE_API int scopesimSetCalData(ScopeSim *sim, uint32_t unit, uint8_t first, uint8_t second);
SCOPE_API int scopesimGetCalData(const ScopeSim *sim, uint32_t unit, uint8_t *first,
                                 uint8_t *second);
/* The 44 entries at the start of the level table record, high byte first. */
SCOPE_API int scopesimSetLevelTable(ScopeSim *sim, uint32_t unit, const uint16_t *entries);
SCOPE_API int scopesimGetLevelTable(const ScopeSim *sim, uint32_t unit, uint16_t *entries);
SCOPE_API void scopesimFactoryLevelTable(uint16_t *entries);
/* size must be SCOPESIM_FLASH_SIZE. */
SCOPE_API int scopesimSetFlash(ScopeSim *sim, uint32_t unit, const uint8_t *image, uint32_t size);
SCOPE_API int scopesimGetFlash(const ScopeSim *sim, uint32_t unit, uint8_t *image, uint32_t size);

/* Signal sources: channel 0 = CH1, 1 = CH2; the external source feeds
 * trigger sources 3 and 4. Defaults: a 0 V DC level on every input.
 * scopesimSignalInit fills *signal with the waveform, frequency and
 * amplitude given (offset, phase, noise and seed 0) and gives 1 when the
 * setters will take it, 0 for a null pointer or a value beyond the limits
 * above; it fills the signal all the same, so a setter then refuses it. */
SCOPE_API int scopesimSignalInit(ScopeSimSignal *signal, uint32_t waveform, double frequency,
                                 double amplitude);
SCOPE_API int scopesimSetSignal(ScopeSim *sim, uint32_t unit, uint32_t channel,
                                const ScopeSimSignal *signal);
SCOPE_API int scopesimSetExternalSignal(ScopeSim *sim, uint32_t unit, const ScopeSimSignal *signal);

/* Clock: simulated nanoseconds since creation, at most SCOPESIM_CLOCK_LIMIT;
 * once there it stays (see "Clock" above). */
SCOPE_API uint64_t scopesimNow(const ScopeSim *sim);

/* Fault injection, per unit. Of the controls with the I/O control code
 * (0 = any code), let `skip` pass and fail the following `count`. */
SCOPE_API int scopesimFailControls(ScopeSim *sim, uint32_t unit, uint32_t code, uint32_t skip,
                                   uint32_t count);
/* Let `skip` bulk reads pass, then deliver at most `bytes` bytes (0: an empty
 * read) in each of the following `count`; they still report success. */
SCOPE_API int scopesimShortReads(ScopeSim *sim, uint32_t unit, uint32_t skip, uint32_t count,
                                 uint32_t bytes);
SCOPE_API void scopesimClearFaults(ScopeSim *sim);

/* Inspection */
SCOPE_API int scopesimGetStatus(const ScopeSim *sim, uint32_t unit, ScopeSimStatus *status);
SCOPE_API uint32_t scopesimOpenHandles(const ScopeSim *sim);

/* Traffic log: one decoded line per control ("unit 0: link mode 1",
 * "unit 0: command 0E sample rate: flags 02 P -3 Q -1"), failed opens and
 * injected faults; a run of identical lines is kept once with " (xN)".
 * The oldest lines go first beyond the capacity (default 10000; 0 = off). */
SCOPE_API uint32_t scopesimLogSize(const ScopeSim *sim);
/* Copies line `index` (0 = oldest) with its terminating zero, truncated to
 * `size`; gives the line's full length, 0 for an index past the end. */
SCOPE_API uint32_t scopesimLogLine(const ScopeSim *sim, uint32_t index, char *buffer,
                                   uint32_t size);
SCOPE_API void scopesimLogClear(ScopeSim *sim);
SCOPE_API void scopesimLogSetCapacity(ScopeSim *sim, uint32_t lines);

SCOPE_EXTERN_C_END

#endif
