// Temporary stand-in for the GDI drawing backend: nothing is drawn yet.

#include "common/drawing/drawing_surface.h"

namespace scope::drawing {

void drawOnDeviceContext(void *, void (*)(DrawingSurface &, void *), void *) {}

void *objectForApplication(Object object) { return object; }

}  // namespace scope::drawing
