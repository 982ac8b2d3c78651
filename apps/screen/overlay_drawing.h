#pragma once
// Drawing the overlays (overlays.h) with the application's own cairo calls
// over the SDK's screen: the persistence image under the live traces, the
// references and the math trace over them, through the SDK's trace call.

#include <cairo.h>

#include <array>

#include "apps/screen/overlays.h"
#include "apps/screen/pictures.h"

namespace demo {

inline constexpr Rgb kMathColour{255, 96, 176};
inline constexpr std::array<Rgb, kReferenceSlots> kReferenceColours{
    {{200, 200, 200}, {150, 120, 255}}};

// The persistence buffer over the screen box, each channel in its colour,
// its intensity as the opacity. Draw it before the live traces.
void drawPersistence(cairo_t *context, const Box &screen, const Persistence &persistence,
                     const std::array<Rgb, SCOPE_CHANNEL_COUNT> &channelColours);
// The references and the math trace, after the live traces.
void drawOverlayTraces(cairo_t *context, const PanelGeometry &geometry, const Overlays &overlays);

}  // namespace demo
