#pragma once
// Reading a finished capture back from the instrument: the record is turned
// around to start at the trigger address, split or merged by channel mode,
// corrected for the second converter and expanded about each channel's
// position.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "scope/records.h"

namespace scope::readout {

inline constexpr uint8_t kCommandChannelData = 5;

// The caller's two sample buffers; each holds one record length of entries.
struct ChannelBuffers {
    uint16_t *ch1;
    uint16_t *ch2;
};

// One calibration value per channel: 0 to 10 lowers the corrected samples by
// the value, 11 to 20 raises them by the value - 10.
struct Calibration {
    uint16_t ch1;
    uint16_t ch2;
};

// Scratch words in which a readout stages the record before placing it (the
// whole-record readouts; the slow one stages on the stack); null when none can
// be had.
using ScratchSource = std::unique_ptr<uint16_t[]> (*)(std::size_t words);
std::unique_ptr<uint16_t[]> heapScratch(std::size_t words);

// The binary number whose reflected Gray code is `gray`, over all 32 bits.
uint32_t decodeGray(uint32_t gray);

// The second converter's offset correction of one sample, taken as unsigned.
uint16_t correctSample(uint16_t sample, uint16_t calibration);

// 1 when the record was read into the buffers. 0, with nothing sent and the
// buffers unchanged, for a null buffer, a trigger address outside the record,
// a trigger position above 100 in the single-channel readout, or scratch that
// cannot be had. 0 with the buffers unchanged as well when the unit cannot be
// opened (on the second open the data request has already gone out) or when
// any read of the record fails or moves fewer bytes than its transfer size;
// the record is still read to its end then.
uint16_t readChannelData(uint16_t unit, ChannelBuffers buffers, const CaptureSetup &setup,
                         const ChannelPositions &positions, uint32_t grayAddress,
                         Calibration calibration, ScratchSource scratch = heapScratch);

}  // namespace scope::readout
