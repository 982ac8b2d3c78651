#pragma once
// A channel over range: its record reaches the top (255) or the bottom (0)
// of the converter's scale, so the screen cannot show where the signal went.
// The screen marks it with an arrow at the edge where the trace leaves, and
// the channel's line in the settings text says "over range".

#include <cairo.h>

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "apps/screen/screen.h"

namespace demo {

struct Box;
struct Rgb;

struct OverRange {
    bool above = false;  // a sample at 255: the signal went over the top
    bool below = false;  // a sample at 0: under the bottom
    bool any() const { return above || below; }
};

// The samples as read (words beyond 0 to 255 count as the edge they pass,
// as the display calls clamp them).
OverRange overRangeOf(std::span<const uint16_t> samples);

// Where an arrow goes: at the top or bottom edge, at a fraction of the
// screen's width.
struct OverRangeArrow {
    bool top;
    double across;
};
// One arrow for each edge the channel passes: in the middle of the first run
// of trace values at that edge, or, when the screen's part of the record does
// not reach it, where the trace comes nearest to it.
std::vector<OverRangeArrow> overRangeArrows(const Trace &trace, OverRange range);

// The arrows of each channel over range, in its colour, inside the screen.
void drawOverRangeArrows(cairo_t *context, const Box &screen,
                         const std::array<std::optional<Trace>, 2> &traces,
                         const std::array<OverRange, 2> &ranges,
                         const std::array<Rgb, 2> &channelColours);

// ", over range" after the value of the line of each channel over range.
void markOverRange(std::vector<SettingsLine> &lines, const std::array<OverRange, 2> &ranges);

}  // namespace demo
