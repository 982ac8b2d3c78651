#pragma once
// Caller buffers between guard zones, so that a test can tell a write past
// either end. Under AddressSanitizer the zones are poisoned as well, so that
// a read or write past an end is reported where it happens.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

namespace scope::test {

// One buffer of `size` bytes between two guard zones.
class GuardedBuffer {
public:
    // Zeros, or a copy of the `size` bytes at `initial`.
    explicit GuardedBuffer(std::size_t size, const void *initial = nullptr);
    ~GuardedBuffer();
    GuardedBuffer(const GuardedBuffer &) = delete;
    GuardedBuffer &operator=(const GuardedBuffer &) = delete;

    uint8_t *data() { return storage_.get() + kGuardBytes; }
    const uint8_t *data() const { return storage_.get() + kGuardBytes; }
    std::size_t size() const { return size_; }
    std::vector<uint8_t> bytes() const { return {data(), data() + size_}; }

    // "write before the buffer" or "write past the buffer" for a guard zone
    // that changed; null while both hold what they started with.
    const char *breach() const;
    bool guardsIntact() const { return breach() == nullptr; }

private:
    static constexpr std::size_t kGuardBytes = 64;
    static constexpr uint8_t kGuardByte = 0xA5;

    void poison(bool on) const;

    std::size_t size_;
    std::unique_ptr<uint8_t[]> storage_;  // guard, data, guard
};

// The records and buffers of one export call, each a guarded buffer: a test
// tells a write past either end, a write to a record that the call only
// reads, and what the call left in its outputs.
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
    struct Region {
        Region(const void *bytes, std::size_t size, bool onlyRead)
            : buffer(size, bytes), initial(buffer.bytes()), readOnly(onlyRead) {}
        GuardedBuffer buffer;
        std::vector<uint8_t> initial;
        bool readOnly;
        bool unchanged() const { return buffer.bytes() == initial; }
    };

    void *add(const void *bytes, std::size_t size, bool readOnly);

    std::deque<Region> regions_;
};

}  // namespace scope::test
