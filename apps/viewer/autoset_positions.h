#pragma once
// Where the viewer's autoset puts each channel: the middle of the swing it
// measured one division above the centre for CH1 and one below for CH2 (at
// the centre when one channel is digitised alone), moved as little as keeps
// the whole swing on the screen. Positions count from the top of the screen,
// like ChannelPositions; a channel's 0 V line lies at sample 255 - position.

#include <cstdint>
#include <span>

namespace viewer {

// The lowest and highest sample of a capture.
struct Swing {
    uint16_t lowest = 0;
    uint16_t highest = 0;
};
// Empty samples give a swing of 0 at sample 0.
Swing swingOf(std::span<const uint16_t> samples);

// The position of the screen's middle row.
inline constexpr uint16_t kScreenCentrePosition = 128;

// Where the middle of the channel's swing goes, as a position.
uint16_t swingTarget(uint32_t channel, bool bothChannels);

// The channel position that puts the middle of `swing`, captured with the
// channel at `capturedAt`, at `target`, moved just enough that the whole
// swing stays on the screen, and within the positions the unit takes.
uint16_t positionForSwing(Swing swing, uint16_t capturedAt, uint16_t target);

}  // namespace viewer
