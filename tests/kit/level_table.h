#pragma once
// A channel level table for tests that hand one to the libraries: every
// offset entry distinct (10, 20, ... 400, then 410 and 420 for the last
// trigger pair) and both gains 1.0.

#include <cstdint>

#include "common/instrument.h"

namespace scope::test {

inline constexpr uint16_t kLevelTable[instrument::kLevelEntries] = {
    10,  20,  30,  40,  50,  60,  70,  80,  90,  100, 110,   120,   130, 140, 150,
    160, 170, 180, 190, 200, 210, 220, 230, 240, 250, 260,   270,   280, 290, 300,
    310, 320, 330, 340, 350, 360, 370, 380, 390, 400, 10000, 10000, 410, 420};

}  // namespace scope::test
