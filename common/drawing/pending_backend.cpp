// Stand-in until the cairo backend lands: draws nothing.

#include "common/drawing/drawing_surface.h"

namespace scope::drawing {

void drawOnDeviceContext(void *, void (*)(DrawingSurface &, void *), void *) {}

void *objectForApplication(Object) { return reinterpret_cast<void *>(1); }

}  // namespace scope::drawing
