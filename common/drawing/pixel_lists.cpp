/*
 * Finds and stores pixel lists in one vector ordered by last use, searched from the front under a
 * mutex that is released between a miss in find and a later keep.
 */
#include "common/drawing/pixel_lists.h"

#include <algorithm>
#include <utility>

namespace scope::drawing {

// Takes no lock itself, so the caller holds mutex_ while it uses the iterator.
std::vector<PixelListCache::Entry>::iterator PixelListCache::locate(
    const PixelLayout &layout, std::span<const LineSegment> lines) {
    return std::find_if(entries_.begin(), entries_.end(), [&](const Entry &entry) {
        return entry.layout == layout && std::ranges::equal(entry.lines, lines);
    });
}

std::shared_ptr<const PixelList> PixelListCache::find(const PixelLayout &layout,
                                                      std::span<const LineSegment> lines) {
    const std::lock_guard lock(mutex_);
    const auto found = locate(layout, lines);
    if (found == entries_.end()) return nullptr;
    // A hit at index 2 turns A B C D into C A B D; `found` then points at B, hence front() below.
    std::rotate(entries_.begin(), found, found + 1);
    return entries_.front().list;
}

void PixelListCache::keep(const PixelLayout &layout, std::span<const LineSegment> lines,
                          std::shared_ptr<const PixelList> list) {
    const std::lock_guard lock(mutex_);
    if (locate(layout, lines) != entries_.end()) return;  // another thread made it too
    // The back entry is the least recently used; whoever still holds its shared_ptr keeps that
    // list alive.
    if (entries_.size() == kCapacity) entries_.pop_back();
    entries_.insert(
        entries_.begin(),
        Entry{layout, std::vector<LineSegment>(lines.begin(), lines.end()), std::move(list)});
}

PixelListCache &pixelListCache() {
    static PixelListCache cache;
    return cache;
}

}  // namespace scope::drawing
