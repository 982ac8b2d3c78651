/* scopelink: the device library. Every argument occupies a 32-bit slot; unit
 * indexes and other 16-bit quantities are taken from the low half.
 *
 * Threads
 *
 * A call runs on the calling thread (each vendor request on a worker thread
 * of its own while the caller waits) and keeps no pointer of the caller's.
 * The only state the library keeps between calls is a relay-state cache per
 * unit, written by dsoSetVoltageAndCoupling, dsoSetVoltageAndCouplingSecond
 * and InitLevelRange.
 *
 * - Different units: calls may run concurrently on several threads; units
 *   share nothing.
 * - The same unit: calls must not overlap; the library does not serialise
 *   them. The unit's relay-state cache is unguarded, and the instrument would
 *   receive the transfers of both calls interleaved (the link-mode select or
 *   the answer of one call could land in the other). dsoSearchDevice, which
 *   sends nothing, and dsoGetLogicData may overlap any call.
 * - Records and buffers: a call reads the records it is given and writes only
 *   the buffers and results it fills. Concurrent calls may share records that
 *   they only read, never a buffer or result that one of them writes.
 * - The driver: scopelinkSetDriver and scopelinkSleep may be called from any
 *   thread at any time; each call uses one driver table for its whole run
 *   (see driver.h).
 *
 * Not promised:
 * - Any order between calls on different units: their transfers interleave.
 * - A result for a record or buffer that another thread changes while a call
 *   reads it.
 * - PageGDICalls on one device context from two threads at once, or while the
 *   application draws on that context: the context is not guarded. */
#ifndef SCOPE_SCOPELINK_H
#define SCOPE_SCOPELINK_H

#include <stdint.h>

#include "scope/abi.h"
#include "scope/driver.h"
#include "scope/records.h"

SCOPE_EXTERN_C_BEGIN

/* Device link */
SCOPE_API uint16_t SCOPE_CALL dsoSearchDevice(uint32_t unit);

/* Device memory records */
SCOPE_API uint16_t SCOPE_CALL dsoGetChannelLevel(uint32_t unit, uint16_t *words, uint32_t count);
SCOPE_API uint16_t SCOPE_CALL dsoSetChannelLevel(uint32_t unit, const uint16_t *words,
                                                 uint32_t count);
SCOPE_API uint16_t SCOPE_CALL dsoGetCalData(uint32_t unit, uint16_t *first, uint16_t *second);
SCOPE_API uint16_t SCOPE_CALL dsoSetCalData(uint32_t unit, uint32_t first, uint32_t second);
SCOPE_API uint16_t SCOPE_CALL dsoGetDeviceAddress(uint32_t unit, uint16_t *address);
SCOPE_API uint16_t SCOPE_CALL dsoSetDeviceAddress(uint32_t unit, const void *address);
SCOPE_API uint32_t SCOPE_CALL dsoGetDeviceID(uint32_t unit, uint16_t *id);
SCOPE_API uint32_t SCOPE_CALL dsoSetDeviceID(uint32_t unit, uint32_t id);
SCOPE_API uint32_t SCOPE_CALL dsoWriteFlash(uint32_t unit, const uint8_t *image);
SCOPE_API uint32_t SCOPE_CALL dsoReadFlash(uint32_t unit, uint8_t *buffer);

/* Capture control and status */
SCOPE_API uint16_t SCOPE_CALL dsoCaptureStart(uint32_t unit);
SCOPE_API uint32_t SCOPE_CALL dsoTriggerEnabled(uint32_t unit);
SCOPE_API uint32_t SCOPE_CALL dsoForceTrigger(uint32_t unit);
SCOPE_API uint16_t SCOPE_CALL dsoGetCaptureState(uint32_t unit, uint32_t *address);
SCOPE_API uint16_t SCOPE_CALL dsoGetLogicData(uint32_t unit);
SCOPE_API uint16_t SCOPE_CALL dsoSetLogicData(uint32_t unit, uint32_t value);
SCOPE_API uint32_t SCOPE_CALL dsoGetCalTrigState(uint32_t unit);
SCOPE_API uint32_t SCOPE_CALL dsoGetFPGAVersion(uint32_t unit);

/* Timebase and trigger programming */
SCOPE_API uint16_t SCOPE_CALL dsoSetTriggerAndSampleRate(uint32_t unit, uint32_t slope,
                                                         const CaptureSetup *setup);
SCOPE_API uint16_t SCOPE_CALL dsoSetTriggerAndSampleRateNew(uint32_t unit, uint32_t slope,
                                                            const CaptureSetup *setup,
                                                            uint32_t filter, uint32_t flag7,
                                                            uint32_t flag4, uint32_t bits56,
                                                            uint32_t word);
SCOPE_API uint16_t SCOPE_CALL dsoSetTrigIn(uint32_t unit, uint32_t source, uint32_t filter,
                                           uint32_t slope, uint32_t flag7, uint32_t flag4,
                                           uint32_t bits56, uint32_t word);
SCOPE_API uint16_t SCOPE_CALL dsoSetChIn(uint32_t unit, uint32_t channelMode);
SCOPE_API uint16_t SCOPE_CALL dsoSetRamLength(uint32_t unit, uint32_t recordLength);
SCOPE_API uint16_t SCOPE_CALL dsoSetSampleRate(uint32_t unit, const CaptureSetup *setup);
SCOPE_API uint16_t SCOPE_CALL dsoSetTriggerLength(uint32_t unit, uint32_t recordLength,
                                                  uint32_t triggerPosition, uint32_t timebase);

/* Analog front end */
SCOPE_API uint16_t SCOPE_CALL dsoSetVoltageAndCoupling(uint32_t unit, uint32_t ch1Volt,
                                                       uint32_t ch2Volt, uint32_t ch1Coupling,
                                                       uint32_t ch2Coupling,
                                                       uint32_t triggerSource);
SCOPE_API uint16_t SCOPE_CALL dsoSetVoltageAndCouplingFirst(uint32_t unit, uint32_t ch1Volt,
                                                            uint32_t ch2Volt, uint32_t ch1Coupling,
                                                            uint32_t ch2Coupling);
SCOPE_API uint16_t SCOPE_CALL dsoSetVoltageAndCouplingSecond(uint32_t unit, uint32_t ch1Volt,
                                                             uint32_t ch2Volt, uint32_t ch1Coupling,
                                                             uint32_t ch2Coupling,
                                                             uint32_t triggerSource);
SCOPE_API uint32_t SCOPE_CALL InitLevelRange(uint32_t unit);
SCOPE_API uint16_t SCOPE_CALL dsoSetFilt(uint32_t unit, uint32_t ch1Filter, uint32_t ch2Filter,
                                         uint32_t triggerFilter);
SCOPE_API uint8_t SCOPE_CALL dsoSetOffset(uint32_t unit, const ChannelPositions *positions,
                                          uint32_t ch1Volt, uint32_t ch2Volt,
                                          uint32_t triggerSource, const uint16_t *levels);

/* Channel data readout */
SCOPE_API uint16_t SCOPE_CALL dsoGetChannelData(uint32_t unit, uint16_t *ch1, uint16_t *ch2,
                                                const CaptureSetup *setup,
                                                const ChannelPositions *positions,
                                                uint32_t triggerAddress, uint32_t ch1Cal,
                                                uint32_t ch2Cal);

/* Spectrum analysis. dsoFFTGetSamples reduces the first 10240 samples of a
 * record for b = 2 x half (a 16-bit value): below 4096 to the means of blocks
 * of 10240 / b samples (b values where half is a power of two), at 4096 to
 * 4096 samples picked every 2.5, above to 8192 picked every 1.25. dsoFFT
 * turns 2 x binCount such samples into binCount amplitudes. Both give 1, and
 * 0 with nothing written for a null pointer, for a b of 0, for a binCount
 * that is 0 or not a power of two, for a window whose weights over the
 * 2 x binCount samples do not sum to a positive number (Hann, Blackman and
 * the triangle at binCount 1), or when no working storage can be had. */
SCOPE_API uint16_t SCOPE_CALL dsoFFT(const FftSetup *setup, const uint16_t *samples,
                                     uint32_t position, double *output);
SCOPE_API uint16_t SCOPE_CALL dsoFFTGetSamples(const uint16_t *record, uint32_t half,
                                               uint16_t *destination);
/* Device-side interpolation: stretches record[0..10239] by straight lines
 * into output, 40 points per sample (80 when channelMode is 2 and
 * triggerSource is not 2). output needs 40000 points when timebase is below
 * 4, else 10240; it is written directly, every point. A triggerPosition above
 * 100 counts as 100. Gives 4; 0, writing nothing, when the selector (low half)
 * is not 4 or a pointer is null. Sends nothing to any unit. */
SCOPE_API uint16_t SCOPE_CALL dsoFFTBuffer(const CaptureSetup *setup, uint32_t selector,
                                           uint16_t *output, const uint16_t *record);

/* Test report page: the frame of a width x height page on the device context
 * (an HDC on Windows, a cairo_t * elsewhere), drawn with the context's own
 * pen, brush and text colour. Gives the font that selecting the entry font
 * again replaced (on Windows its handle, elsewhere 1); 1 for a null
 * context. */
SCOPE_API void *SCOPE_CALL PageGDICalls(void *deviceContext, int32_t width, int32_t height);

SCOPE_EXTERN_C_END

#endif
