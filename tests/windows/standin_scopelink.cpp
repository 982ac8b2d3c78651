// A stand-in scopelink.dll that offers nothing but the functions scopekit.dll
// binds by ordinal, at those ordinals (tests/windows/CMakeLists.txt gives it
// them): no driver seam, no scopelinkSleep. Every unit is absent except
// kStandInUnit, which dsoSearchDevice finds, so that a test can tell it is
// this DLL that answers.

#include <cstdint>

#include "scope/scopelink.h"

namespace {
constexpr uint32_t kStandInUnit = 0x5A;
}

extern "C" {

SCOPE_API uint32_t SCOPE_CALL dsoForceTrigger(uint32_t) { return 0; }
SCOPE_API uint16_t SCOPE_CALL dsoGetCaptureState(uint32_t, uint32_t *) { return 0; }
SCOPE_API uint16_t SCOPE_CALL dsoSetTriggerAndSampleRate(uint32_t, uint32_t, const CaptureSetup *) {
    return 0;
}
SCOPE_API uint16_t SCOPE_CALL dsoSetVoltageAndCoupling(uint32_t, uint32_t, uint32_t, uint32_t,
                                                       uint32_t, uint32_t) {
    return 0;
}
SCOPE_API uint8_t SCOPE_CALL dsoSetOffset(uint32_t, const ChannelPositions *, uint32_t, uint32_t,
                                          uint32_t, const uint16_t *) {
    return 0;
}
SCOPE_API uint16_t SCOPE_CALL dsoCaptureStart(uint32_t) { return 0; }
SCOPE_API uint32_t SCOPE_CALL dsoTriggerEnabled(uint32_t) { return 0; }
SCOPE_API uint16_t SCOPE_CALL dsoSearchDevice(uint32_t unit) { return unit == kStandInUnit; }
SCOPE_API uint16_t SCOPE_CALL dsoGetChannelLevel(uint32_t, uint16_t *, uint32_t) { return 0; }
SCOPE_API uint16_t SCOPE_CALL dsoSetFilt(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
SCOPE_API uint16_t SCOPE_CALL dsoGetCalData(uint32_t, uint16_t *, uint16_t *) { return 0; }
SCOPE_API uint16_t SCOPE_CALL dsoGetChannelData(uint32_t, uint16_t *, uint16_t *,
                                                const CaptureSetup *, const ChannelPositions *,
                                                uint32_t, uint32_t, uint32_t) {
    return 0;
}
SCOPE_API uint16_t SCOPE_CALL dsoSetTriggerAndSampleRateNew(uint32_t, uint32_t,
                                                            const CaptureSetup *, uint32_t,
                                                            uint32_t, uint32_t, uint32_t,
                                                            uint32_t) {
    return 0;
}
SCOPE_API uint32_t SCOPE_CALL InitLevelRange(uint32_t) { return 0; }
SCOPE_API uint16_t SCOPE_CALL dsoGetLogicData(uint32_t) { return 0; }
}
