/*
 * Holds a switch and two counters as file-local atomics, accessed in relaxed order because each
 * value stands alone and no other data is published through it.
 */
#include "common/drawing/test_hooks.h"

#include <atomic>

namespace scope::drawing {
namespace {

// Surfaces on different threads read and count at once.
std::atomic<bool> directPixelLines{true};
std::atomic<uint64_t> lineSteps{0};
std::atomic<uint64_t> pixelListsMade{0};

}  // namespace

void setDirectPixelLines(bool enabled) {
    directPixelLines.store(enabled, std::memory_order_relaxed);
}

bool directPixelLinesEnabled() { return directPixelLines.load(std::memory_order_relaxed); }

// One indivisible read-modify-write, so steps added by several threads at once all count.
void countLineSteps(uint64_t steps) { lineSteps.fetch_add(steps, std::memory_order_relaxed); }

uint64_t lineStepsForTesting() { return lineSteps.load(std::memory_order_relaxed); }

// A concurrent add lands before the store and is wiped, or after it and stays.
void resetLineStepsForTesting() { lineSteps.store(0, std::memory_order_relaxed); }

void countPixelListMade() { pixelListsMade.fetch_add(1, std::memory_order_relaxed); }

uint64_t pixelListsMadeForTesting() { return pixelListsMade.load(std::memory_order_relaxed); }

void resetPixelListsMadeForTesting() { pixelListsMade.store(0, std::memory_order_relaxed); }

}  // namespace scope::drawing
