#pragma once
// Calls that must give a fixed result and reach no driver at all: refused
// arguments, null pointers, settings without a defined word.

#include <cstdint>
#include <functional>
#include <span>

#include "tests/kit/recording_driver.h"

namespace scope::test {

struct SilentCall {
    const char *name;
    std::function<uint32_t()> call;
    uint32_t result;
};

// Each call must give its result and leave no open, transfer, close or pause
// on `driver`.
void expectSilent(RecordingDriver &driver, std::span<const SilentCall> calls);

}  // namespace scope::test
