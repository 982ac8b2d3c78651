#pragma once
// The viewer's scope picture kept in an image of its own from frame to frame:
// the SDK's grid and traces, and the application's overlays (math and
// references, over-range arrows, cursors, marks, the settings text) drawn over
// them, each overlay step's ink box noted. With sparse traces the image is not
// cleared but erased: the boxes of its previous overlays filled with the
// background, its previous traces drawn again in the background colour, then
// the grid, the new traces and the overlays. The SDK's lines are opaque and
// whole-pixel, so the erase leaves exactly the pixels a clear would. While
// persistence is on, which lies between the grid and the traces, each frame is
// drawn whole, and the next one cleared.

#include <cairo.h>

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

// A rectangle of whole pixels an overlay step drew within.
struct PixelBox {
    int left;
    int top;
    int width;
    int height;
};

class TraceLayer {
public:
    // The scope picture of `content`, of `size`, in the layer's own image:
    // erased where its own previous traces and overlays lay, or cleared.
    // `forced` chooses the erase; a new or resized image is cleared.
    void draw(demo::PictureSize size, const demo::PictureContent &content,
              std::optional<Erase> forced = std::nullopt);
    // The image draw() drew, an RGB24 surface; null before the first.
    cairo_surface_t *image() const { return image_.get(); }
    // The same picture on `context` (an image of `size`): the layer drawn,
    // then copied.
    void drawFrame(cairo_t *context, demo::PictureSize size, const demo::PictureContent &content,
                   std::optional<Erase> forced = std::nullopt);
    // How the layer was made for the last frame.
    Erase lastErase() const { return last_; }

private:
    void erase(cairo_t *context, const demo::ScreenLayout &layout) const;
    void drawTraces(cairo_t *context, const demo::ScreenLayout &layout,
                    const demo::PictureContent &content);
    void drawOverlays(cairo_t *context, const demo::ScreenLayout &layout,
                      const demo::PictureContent &content);

    std::shared_ptr<cairo_surface_t> image_;
    demo::PictureSize size_{};
    std::array<std::optional<demo::Trace>, 2> drawn_;  // the traces in the layer
    // Where each overlay step inked, and what it drew from where that is known.
    struct StepInk {
        std::vector<PixelBox> boxes;
        std::optional<std::string> inputs;
    };
    std::vector<StepInk> overlaid_;
    std::size_t drawnPixels_ = 0;
    bool clearNext_ = true;  // the image holds what an erase cannot take away
    Erase last_ = Erase::Full;
};

}  // namespace viewer
