#pragma once
// The scopelink functions scopekit calls, and the only place that calls them.
// On Linux they are reached through the ordinary dynamic link by name; on
// Windows the same bodies reach scopelink.dll by export ordinal, through an
// import library of ordinals (scope_ordinal_binding in scopekit/CMakeLists.txt).
// The number after each name is its scopelink ordinal.

#include <cstdint>

#include "scope/driver.h"
#include "scope/records.h"
#include "scope/scopelink.h"

namespace scope::sdk::device {

inline uint32_t forceTrigger(uint16_t unit) { return ::dsoForceTrigger(unit); }  // 1

// The return value is the capture state, and address receives the trigger address that channelData
// needs. The acquisition cycle acts on both; roll mode uses the address alone.
inline uint16_t captureState(uint16_t unit, uint32_t *address) {  // 2
    return ::dsoGetCaptureState(unit, address);
}

// The setup must already carry scopelink's record-length code, 0 for short or 3 for long, so the
// caller keeps a DeviceRecordLength alive around this call.
inline uint16_t setTriggerAndSampleRate(uint16_t unit, uint32_t slope,  // 3
                                        const CaptureSetup *setup) {
    return ::dsoSetTriggerAndSampleRate(unit, slope, setup);
}

inline uint16_t setVoltageAndCoupling(uint16_t unit, uint32_t ch1Volt, uint32_t ch2Volt,  // 4
                                      uint32_t ch1Coupling, uint32_t ch2Coupling,
                                      uint32_t triggerSource) {
    return ::dsoSetVoltageAndCoupling(unit, ch1Volt, ch2Volt, ch1Coupling, ch2Coupling,
                                      triggerSource);
}

inline uint8_t setOffset(uint16_t unit, const ChannelPositions *positions,  // 5
                         uint32_t ch1Volt, uint32_t ch2Volt, uint32_t triggerSource,
                         const uint16_t *levels) {
    return ::dsoSetOffset(unit, positions, ch1Volt, ch2Volt, triggerSource, levels);
}

inline uint16_t captureStart(uint16_t unit) { return ::dsoCaptureStart(unit); }      // 6
inline uint32_t triggerEnabled(uint16_t unit) { return ::dsoTriggerEnabled(unit); }  // 7
inline uint16_t searchDevice(uint16_t unit) { return ::dsoSearchDevice(unit); }      // 8

// The count is in bytes, and each byte takes a whole word of the array: a level table of 42
// entries needs a count of 84 and room for 84 words.
inline uint16_t channelLevel(uint16_t unit, uint16_t *words, uint32_t count) {  // 9
    return ::dsoGetChannelLevel(unit, words, count);
}

inline uint16_t setFilt(uint16_t unit, uint16_t ch1Filter, uint16_t ch2Filter,  // 13
                        uint16_t triggerFilter) {
    return ::dsoSetFilt(unit, ch1Filter, ch2Filter, triggerFilter);
}

inline uint16_t calData(uint16_t unit, uint16_t *first, uint16_t *second) {  // 14
    return ::dsoGetCalData(unit, first, second);
}

// Needs the translated record length as well. Callers treat status 0 as a read that left both
// buffers untouched.
inline uint16_t channelData(uint16_t unit, uint16_t *ch1, uint16_t *ch2,  // 16
                            const CaptureSetup *setup, const ChannelPositions *positions,
                            uint32_t triggerAddress, uint16_t ch1Cal, uint16_t ch2Cal) {
    return ::dsoGetChannelData(unit, ch1, ch2, setup, positions, triggerAddress, ch1Cal, ch2Cal);
}

inline uint16_t setTriggerAndSampleRateNew(uint16_t unit, uint32_t slope,  // 22
                                           const CaptureSetup *setup, uint32_t filter,
                                           uint32_t flag7, uint32_t flag4, uint32_t bits56,
                                           uint32_t word) {
    return ::dsoSetTriggerAndSampleRateNew(unit, slope, setup, filter, flag7, flag4, bits56, word);
}

inline uint32_t initLevelRange(uint16_t unit) { return ::InitLevelRange(unit); }  // 23
inline uint16_t logicData(uint16_t unit) { return ::dsoGetLogicData(unit); }      // 25

// The driver seam's pause, scopelinkSleep. It is this project's own addition,
// which another scopelink.dll need not offer, so on Windows it is not
// imported: platform/pause_win32.cpp looks it up in the loaded scopelink.dll
// and pauses with Sleep where it is missing. Elsewhere it is the direct call
// (platform/pause_linked.cpp).
void sleep(uint32_t milliseconds);

}  // namespace scope::sdk::device
