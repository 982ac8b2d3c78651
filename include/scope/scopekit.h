/* scopekit: the SDK a scope-screen application calls. Every argument occupies
 * a 32-bit slot; unit indexes and other 16-bit quantities use the low half.
 * recordLength follows the application's convention here: 10 = short.
 *
 * Threads
 *
 * The library keeps the auto-trigger count and the alternate-trigger toggle
 * of sdGetData, shared by all units, and a gain pair per unit, written by
 * sdGetChannelLevel and read by sdGetData and sdGetScrollData; none of it is
 * guarded. Everything else a call touches is the caller's records and buffers
 * and the scopelink calls it makes, under scopelink's rules (scopelink.h).
 *
 * - sdGetData: one at a time, whatever the units.
 * - sdChannelDataBuffer: one at a time. It keeps the sin(x)/x weights of the
 *   last factor used and one work area for the process. sdAutoset uses it on
 *   its timebase trials and counts as a call of it.
 * - Different units: every other call may run concurrently with any call on
 *   another unit, one sdGetData included.
 * - The same unit: calls must not overlap.
 * - sdGetDataSleep only pauses (through scopelink's driver); it may run at
 *   any time.
 * - Records and buffers: sdSetTriggerAndSampleRate, sdGetData and
 *   sdGetScrollData change the CaptureSetup's record length for the length of
 *   the call, and sdGetData in alternate-trigger mode its trigger source and
 *   channel mode; sdGetScrollData updates the RollTiming; sdAutoset writes
 *   its CaptureSetup, AutosetSettings and ChannelPositions throughout. Such a
 *   record, and every buffer a call fills, belongs to that call while it
 *   runs; records that calls only read may be shared between them.
 * - Driver swaps: each scopelink call made inside an sd call uses one driver
 *   table for its whole run. A swap while an sd call runs takes effect at the
 *   sd call's next scopelink call; scopelinkSetDriver returns once the
 *   scopelink call in progress has finished, and the old context may then be
 *   destroyed.
 *
 * Not promised:
 * - Two sdGetData calls at once, on any units; two calls at once among
 *   sdChannelDataBuffer and sdAutoset, on any units.
 * - sdGetChannelLevel on a unit while sdGetData or sdGetScrollData runs on it:
 *   the unit's gains are read without a guard.
 * - Drawing into one device context from two threads at once, or while the
 *   application draws into it: sdMainPanelDrawGrid, sdDisplayData and
 *   sdDisplayDataXYMode select their pens into the caller's context and do
 *   not guard it.
 * - A result for a record or buffer that another thread changes during a
 *   call. */
#ifndef SCOPE_SCOPEKIT_H
#define SCOPE_SCOPEKIT_H

#include <stdint.h>

#include "scope/abi.h"
#include "scope/records.h"

SCOPE_EXTERN_C_BEGIN

/* Forwarding and binding */
SCOPE_API uint16_t SCOPE_CALL sdSearchDevice(uint32_t unit);
SCOPE_API uint32_t SCOPE_CALL sdInitLevelRange(uint32_t unit);
SCOPE_API uint16_t SCOPE_CALL sdGetChannelLevel(uint32_t unit, uint16_t *levels, uint32_t count);
SCOPE_API uint16_t SCOPE_CALL sdSetTriggerAndSampleRate(uint32_t unit, uint32_t slope,
                                                        CaptureSetup *setup,
                                                        uint32_t triggerFilter);
SCOPE_API uint16_t SCOPE_CALL sdSetVoltageAndCoupling(uint32_t unit, uint32_t ch1Volt,
                                                      uint32_t ch2Volt, uint32_t ch1Coupling,
                                                      uint32_t ch2Coupling, uint32_t triggerSource);
SCOPE_API uint16_t SCOPE_CALL sdSetFilt(uint32_t unit, const TriggerSettings *settings);
SCOPE_API uint16_t SCOPE_CALL sdSetOffset(uint32_t unit, const ChannelPositions *positions,
                                          uint32_t ch1Volt, uint32_t ch2Volt,
                                          uint32_t triggerSource, const uint16_t *levels);
SCOPE_API uint16_t SCOPE_CALL sdCaptureStart(uint32_t unit);
SCOPE_API uint32_t SCOPE_CALL sdForceTrigger(uint32_t unit);
SCOPE_API uint32_t SCOPE_CALL sdTriggerEnabled(uint32_t unit);

/* Acquisition cycle */
SCOPE_API uint16_t SCOPE_CALL sdGetData(uint32_t unit, uint32_t ch1Volt, uint32_t ch2Volt,
                                        uint16_t *ch1, uint16_t *ch2, CaptureSetup *setup,
                                        const TriggerSettings *trigger,
                                        const ChannelPositions *positions, const uint16_t *levels,
                                        uint32_t singleArm);
SCOPE_API uint16_t SCOPE_CALL sdGetDataSleep(const CaptureSetup *setup);

/* Roll mode */
SCOPE_API uint16_t SCOPE_CALL sdGetScrollData(uint32_t unit, CaptureSetup *setup,
                                              const ChannelPositions *positions, RollTiming *timing,
                                              uint32_t unused5, uint32_t unused6, uint16_t *ch1,
                                              uint16_t *ch2, uint16_t *ch1Roll, uint16_t *ch2Roll,
                                              uint32_t unused11, uint32_t ch1Grounded,
                                              uint32_t ch2Grounded);

/* Display
 *
 * The drawing calls take the application's device context as a void *: on
 * Windows an HDC, on Linux a cairo_t *. Each selects its own pens, draws and
 * leaves the context with the pen it had. A null context, geometry or buffer
 * draws or writes nothing; the result is the same as for a valid call. */
SCOPE_API uint16_t SCOPE_CALL sdMainPanelDrawGrid(void *deviceContext,
                                                  const PanelGeometry *geometry);
/* The sample rate in megasamples per second; *secondsPerDivision receives the
 * time per division where the timebase has one. Only the low byte of each
 * flag is read; the fifth argument is not used. */
SCOPE_API double SCOPE_CALL sdDisplaySampling(uint32_t flagA, uint32_t flagB, uint32_t mode,
                                              uint32_t timebase, uint32_t unused5,
                                              double *secondsPerDivision);
/* 500 trace values, 250 minimum/maximum pairs, from a channel's record; for
 * timebases 0 to 9 the record is the display buffer of sdChannelDataBuffer. */
SCOPE_API uint16_t SCOPE_CALL sdGetDisplayData(const CaptureSetup *setup, uint16_t *trace,
                                               const uint16_t *record);
/* Mode 1 joins the 500 trace values by lines, any other mode draws dots. */
SCOPE_API uint16_t SCOPE_CALL sdDisplayData(void *deviceContext, const PanelGeometry *geometry,
                                            uint32_t mode, const uint16_t *trace,
                                            const TraceColor *color);
/* Channel xs against channel ys, 501 entries each. */
SCOPE_API uint16_t SCOPE_CALL sdDisplayDataXYMode(void *deviceContext,
                                                  const PanelGeometry *geometry, uint32_t mode,
                                                  const uint16_t *xs, const uint16_t *ys);
/* Display interpolation: timebases 0 to 9 fill 32768 (0 to 4) or 10240 (5 to 9)
 * display points and return the timebase; mode 0 holds each sample, 2 joins
 * them by lines, any other value interpolates by sin(x)/x, on timebases 0 to 3
 * (4 to 9 are always linear). Slower timebases copy the record (10240 words
 * for the short record, else 32768) and return 1. */
SCOPE_API uint16_t SCOPE_CALL sdChannelDataBuffer(const CaptureSetup *setup, uint32_t mode,
                                                  uint16_t *display, const uint16_t *record);

/* Signal analysis
 *
 * Levels are in screen position units: level l is the sample value 255 - l,
 * kept to 16 bits (level 300 is 65491). */
/* Fills all 32780 entries of the buffer with the ground line 255 - level.
 * A null buffer writes nothing. Returns 1. */
SCOPE_API uint16_t SCOPE_CALL sdChannelInGND(uint32_t level, uint16_t *buffer);
/* Searches a 32768-sample record for the first crossing of the level (slope
 * 0 rising, any other falling) and rewrites its first 10240 entries as the
 * window that puts the crossing at the trigger position's index
 * t = min(trunc(position x 102.4), 10239). Returns the crossing's record
 * index, or t when there is none; the record is then unchanged. A null
 * record returns t. The second argument is not used. */
SCOPE_API uint16_t SCOPE_CALL sdSoftFindTriggerPoint(uint32_t position, uint32_t unused2,
                                                     uint32_t level, uint32_t slope,
                                                     uint16_t *record);
/* Gives the other channel's record the shift of sdSoftFindTriggerPoint for
 * the crossing it returned, so that both windows start at the same index.
 * The position is read as a signed 16-bit number. Returns 1; returns 0 with
 * the record unchanged for a null record or when found - t lies outside 0 to
 * 22527 (the window would leave the record). */
SCOPE_API uint16_t SCOPE_CALL sdSoftFindTriggerPointCopy(uint32_t position, uint32_t found,
                                                         uint16_t *record);

/* Chooses for each channel asked for a range (trial captures from 5 V/div
 * down until a swing exceeds two divisions) and a timebase (five trials
 * towards 2000 to 5000 samples a period), forcing one capture per trial with
 * a 50 ms pause. The results are in the AutosetSettings; the CaptureSetup
 * keeps the source and timebase of the last trial; the positions end at 64,
 * 192, 64, 192, 128. Returns 1; returns 0, with nothing sent and nothing
 * written, for a null record or level table, or when its working memory
 * (four buffers of 32780 samples) cannot be had. */
SCOPE_API uint16_t SCOPE_CALL sdAutoset(uint32_t unit, CaptureSetup *setup,
                                        AutosetSettings *settings, const TriggerSettings *trigger,
                                        ChannelPositions *positions, const uint16_t *levels);

SCOPE_EXTERN_C_END

#endif
