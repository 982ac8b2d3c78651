#pragma once
// Switches of the cairo backend that only tests set. They are internal to
// the libraries (no export, no public header): the drawing code reads them,
// and a test reaches them through the static archive.

namespace scope::drawing {

// Whether lines on image surfaces may be written straight into their pixels
// (the default) or always go through cairo's fill.
void setDirectPixelLines(bool enabled);
bool directPixelLinesEnabled();

}  // namespace scope::drawing
