/*
 * Replaces the nothrow array new so that it can return null for requests of a chosen size. An
 * AllocationRefusal sets the shared atomics that refuse reads on each request, and its destructor
 * turns refusing off.
 */
#include "tests/kit/allocation_refusal.h"

#include <atomic>
#include <new>

namespace {

std::atomic<std::size_t> refusedSize{0};
std::atomic<int> requestsToGrant{-1};  // -1: grant every request
std::atomic<int> refusedRequests{0};

bool refuse(std::size_t size) {
    if (size != refusedSize || requestsToGrant < 0) return false;
    if (requestsToGrant-- > 0) return false;
    ++refusedRequests;
    return true;
}

}  // namespace

void *operator new[](std::size_t size, const std::nothrow_t &) noexcept {
    if (refuse(size)) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace scope::test {

AllocationRefusal::AllocationRefusal(std::size_t size, int granted) {
    refusedRequests = 0;
    refusedSize = size;
    // Set last: a count of zero or more arms refuse, which must by then see the new size.
    requestsToGrant = granted;
}

AllocationRefusal::~AllocationRefusal() { requestsToGrant = -1; }

int AllocationRefusal::refused() const { return refusedRequests; }

}  // namespace scope::test
