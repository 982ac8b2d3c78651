#include "common/drawing/test_hooks.h"

#include <atomic>

namespace scope::drawing {
namespace {

// Surfaces on different threads read it at once.
std::atomic<bool> directPixelLines{true};

}  // namespace

void setDirectPixelLines(bool enabled) { directPixelLines.store(enabled, std::memory_order_relaxed); }

bool directPixelLinesEnabled() { return directPixelLines.load(std::memory_order_relaxed); }

}  // namespace scope::drawing
