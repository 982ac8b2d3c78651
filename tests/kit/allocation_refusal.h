#pragma once
// The one allocator hook: this kit replaces the nothrow operator new[] for
// the whole process, the libraries it loads included, so that a test can
// make a chosen request fail. Outside a refusal every request is granted.

#include <cstddef>

namespace scope::test {

// While it lives, requests of `size` bytes are granted `granted` times and
// refused from then on; requests of other sizes are granted. One at a time.
class AllocationRefusal {
public:
    AllocationRefusal(std::size_t size, int granted);
    ~AllocationRefusal();
    AllocationRefusal(const AllocationRefusal &) = delete;
    AllocationRefusal &operator=(const AllocationRefusal &) = delete;

    // The requests refused so far.
    int refused() const;
};

}  // namespace scope::test
