/*
 * Hands out scope pictures from a small set of reusable layers. A draw takes a slot nobody holds,
 * paints it, stamps its turn and marks it held. The returned pointer's deleter clears that mark,
 * so a later draw can take the slot again.
 */
#include "apps/viewer/layer_pool.h"

namespace viewer {
namespace {

bool sameSize(cairo_surface_t *image, demo::PictureSize size) {
    return image && cairo_image_surface_get_width(image) == static_cast<int>(size.width) &&
           cairo_image_surface_get_height(image) == static_cast<int>(size.height);
}

}  // namespace

std::shared_ptr<LayerPool::Slot> LayerPool::freeSlot(demo::PictureSize size) {
    std::shared_ptr<Slot> chosen;
    // With free slots of turns 2 and 4, turn 2 wins unless only turn 4 has the wanted size.
    const auto better = [size](const Slot &slot, const Slot &than) {
        const bool fits = sameSize(slot.layer.image(), size);
        const bool thanFits = sameSize(than.layer.image(), size);
        return fits != thanFits ? fits : slot.used < than.used;
    };
    for (const auto &slot : slots_) {
        // Acquire: the painter's reads of the image happened before it let go.
        if (slot->held.load(std::memory_order_acquire)) continue;
        if (!chosen || better(*slot, *chosen)) chosen = slot;
    }
    if (chosen || slots_.size() >= kLayers) return chosen;
    slots_.push_back(std::make_shared<Slot>());
    return slots_.back();
}

std::shared_ptr<cairo_surface_t> LayerPool::draw(demo::PictureSize size,
                                                 const demo::PictureContent &content) {
    const std::shared_ptr<Slot> slot = freeSlot(size);
    if (!slot) return nullptr;
    slot->layer.draw(size, content);
    last_ = slot->layer.lastErase();
    slot->used = ++handedOut_;
    slot->held.store(true, std::memory_order_relaxed);
    // The captured slot stays alive even if the pool goes first; the extra cairo reference is
    // dropped before the release store shows the slot as free.
    return {cairo_surface_reference(slot->layer.image()), [slot](cairo_surface_t *image) {
                cairo_surface_destroy(image);
                slot->held.store(false, std::memory_order_release);
            }};
}

}  // namespace viewer
