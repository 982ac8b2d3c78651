#pragma once
// The SDK's part of the viewer's screen, grid and traces, kept in an image of
// its own from frame to frame, and the frame made from it: the layer copied,
// the application's overlays (math and references, over-range arrows,
// cursors, marks, the settings text) drawn over it. With sparse traces the
// layer is not cleared but erased: the previous frame's traces drawn again in
// the background colour, then the grid and the new traces. The SDK's lines are
// opaque and whole-pixel, so the erase leaves exactly the pixels a clear
// would. While persistence is on, which lies between the grid and the traces,
// each frame is drawn whole.

#include <cairo.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>

#include "apps/screen/pictures.h"

namespace viewer {

enum class Erase { Full, Incremental };

// The pixels a trace's lines mark on `screen`, counted from its segments: the
// longer of each segment's width and height, in pixels.
std::size_t tracePixels(const demo::Trace &trace, const demo::Box &screen);

// Incremental while the previous frame's traces marked at most this share of
// the picture's pixels: drawing a line pixel costs some tens of times what
// filling one does.
inline constexpr std::size_t kIncrementalShare = 32;
Erase chooseErase(std::size_t previousPixels, demo::PictureSize size, bool persistence);

class TraceLayer {
public:
    // The scope picture of `content` on `context` (an image of `size`), its
    // grid and traces through the layer. `forced` chooses the erase.
    void drawFrame(cairo_t *context, demo::PictureSize size, const demo::PictureContent &content,
                   std::optional<Erase> forced = std::nullopt);
    // How the layer was made for the last frame.
    Erase lastErase() const { return last_; }

private:
    void drawLayer(demo::PictureSize size, const demo::PictureContent &content, Erase erase);

    std::shared_ptr<cairo_surface_t> image_;
    demo::PictureSize size_{};
    std::array<std::optional<demo::Trace>, 2> drawn_;  // the traces in the layer
    std::size_t drawnPixels_ = 0;
    Erase last_ = Erase::Full;
};

}  // namespace viewer
