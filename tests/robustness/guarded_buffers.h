#pragma once
// The records and buffers one export call is given, each between two guard
// zones, so that a test can tell a write past either end, a write to a record
// that the call only reads, and what the call left in its outputs.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <vector>

namespace scope::robustness {

class GuardedBuffers {
public:
    // A buffer of `count` entries the call may write, filled with `fill`.
    template <class T>
    T *output(std::size_t count, T fill = T{}) {
        std::vector<T> values(count, fill);
        return static_cast<T *>(add(values.data(), count * sizeof(T), false));
    }
    // A buffer the call may write, starting as `values`.
    template <class T>
    T *output(const std::vector<T> &values) {
        return static_cast<T *>(add(values.data(), values.size() * sizeof(T), false));
    }
    // A record the call may write, starting as `value`.
    template <class T>
    T *output(const T &value) {
        return static_cast<T *>(add(&value, sizeof(T), false));
    }
    // A record or table the call only reads.
    template <class T>
    const T *input(const T &value) {
        return static_cast<const T *>(add(&value, sizeof(T), true));
    }
    template <class T>
    const T *input(const std::vector<T> &values) {
        return static_cast<const T *>(add(values.data(), values.size() * sizeof(T), true));
    }

    bool guardsIntact() const;
    bool inputsUnchanged() const;
    // True when the buffer at `data`, one this object handed out, holds what
    // it started with.
    bool unchanged(const void *data) const;
    // The bytes of every output, in the order they were added.
    std::vector<uint8_t> outputs() const;
    std::vector<uint8_t> initialOutputs() const;

private:
    static constexpr std::size_t kGuardBytes = 64;
    static constexpr uint8_t kGuardByte = 0xA5;

    struct Region {
        std::vector<uint8_t> storage;  // guard, data, guard
        std::vector<uint8_t> initial;
        bool readOnly = false;
        const uint8_t *data() const { return storage.data() + kGuardBytes; }
    };

    void *add(const void *bytes, std::size_t size, bool readOnly);

    std::deque<Region> regions_;
};

}  // namespace scope::robustness
