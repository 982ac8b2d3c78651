#pragma once
// A few kept pictures of the scope screen (TraceLayer), so that a frame can be
// drawn into a kept image while the window still paints another: each layer
// is erased relative to what it last held itself. A layer is handed out as
// the frame's image, and is free again once every holder of that image has
// let it go.

#include <cairo.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "apps/viewer/trace_layer.h"

namespace viewer {

class LayerPool {
public:
    // Enough for the frame the window shows, one on its way and one being drawn.
    static constexpr std::size_t kLayers = 3;

    // The scope picture of `content` drawn in the free layer used longest ago
    // (one of the same size first); null while every layer is held, when the
    // caller draws the picture afresh.
    std::shared_ptr<cairo_surface_t> draw(demo::PictureSize size,
                                          const demo::PictureContent &content);
    // How the last picture drawn was made.
    Erase lastErase() const { return last_; }

private:
    struct Slot {
        TraceLayer layer;
        std::atomic<bool> held{false};
        uint64_t used = 0;  // when it was last handed out
    };
    std::shared_ptr<Slot> freeSlot(demo::PictureSize size);

    std::vector<std::shared_ptr<Slot>> slots_;
    uint64_t handedOut_ = 0;
    Erase last_ = Erase::Full;
};

}  // namespace viewer
