#pragma once
// Switches and counters of the cairo backend that only tests set and read.
// They are internal to the libraries (no export, no public header): the
// drawing code reads the switches and feeds the counters, and a test reaches
// them through the static archive.

#include <cstdint>

namespace scope::drawing {

// Whether lines on image surfaces may be written straight into their pixels
// (the default) or always go through cairo's fill.
void setDirectPixelLines(bool enabled);
bool directPixelLinesEnabled();

// The work lines have taken since the last reset: one for each pixel a line
// walker visits, each dash of a dotted line and each run or band that goes
// to cairo whole. It shows that drawing stays within what the target can
// show, however long the lines.
void countLineSteps(uint64_t steps);
uint64_t lineStepsForTesting();
void resetLineStepsForTesting();

// The pixel lists made for line sets (pixel_lists.h) since the last reset:
// a set drawn again on the same layout makes none.
void countPixelListMade();
uint64_t pixelListsMadeForTesting();
void resetPixelListsMadeForTesting();

}  // namespace scope::drawing
