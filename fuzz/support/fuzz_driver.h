#pragma once
// A driver table whose answers and faults come from the fuzz input: opens
// that fail, the n-th control failing, short, empty and oversized reads,
// random or constant answer bytes, and a unit unplugged after k reads. It
// never sleeps, and it aborts on what only a faulty library does: a control
// or close on a handle it did not hand out or already closed, or handles
// still open after a call.

#include <cstdint>
#include <optional>
#include <set>

#include "fuzz/support/fuzz_input.h"
#include "scope/driver.h"

namespace scope::fuzz {

enum class ReadShape : uint8_t { Full, Short, Empty, Oversized, Mixed };
enum class AnswerFill : uint8_t { Random, Zeros, Constant };

struct DriverPlan {
    uint8_t failingOpens = 0;      // bit i: opens i, i + 8, ... fail
    uint32_t failControlAt = 0;    // the n-th control from now fails; 0 none
    uint32_t unplugAfterReads = 0; // after k bulk reads every open and control fails; 0 never
    ReadShape shape = ReadShape::Full;
    uint32_t shortBytes = 0;
    AnswerFill fill = AnswerFill::Random;
    uint8_t constant = 0;
    uint32_t seed = 0;

    static DriverPlan from(FuzzInput &in);
};

class FuzzDriver {
public:
    FuzzDriver();
    // Detaches the table again (back to the library's own driver).
    ~FuzzDriver();
    FuzzDriver(const FuzzDriver &) = delete;
    FuzzDriver &operator=(const FuzzDriver &) = delete;

    const ScopeDriver *table() const { return &table_; }
    void attach() const;
    void setPlan(const DriverPlan &plan);
    // Aborts when a call returned with handles still open.
    void checkNoOpenHandles(const char *call) const;
    // Whether the plan lets no open succeed, whatever the call does.
    bool opensAlwaysFail() const { return plan_.failingOpens == 0xFF; }
    // The most bytes any answered read brings when the plan cuts every one
    // short or empty; nothing when reads may come whole.
    std::optional<uint32_t> readLimit() const;
    // The fuzz driver whose table this is; null for any other table.
    static const FuzzDriver *of(const ScopeDriver *table);

private:
    static void *openThunk(void *context, const char *path);
    static int controlThunk(void *context, void *handle, uint32_t code, const void *input,
                            uint32_t inputSize, void *output, uint32_t outputSize,
                            uint32_t *bytesReturned);
    static void closeThunk(void *context, void *handle);
    static void sleepThunk(void *context, uint32_t milliseconds);

    void *open(const char *path);
    int control(void *handle, uint32_t code, const void *input, uint32_t inputSize,
                void *output, uint32_t outputSize, uint32_t *bytesReturned);
    void close(void *handle);
    bool unplugged() const;
    uint32_t answer(uint8_t *output, uint32_t outputSize);
    ReadShape shapeOfThisRead();

    ScopeDriver table_{};
    DriverPlan plan_;
    SplitMix random_{0};
    std::set<uintptr_t> live_;
    uintptr_t nextHandle_ = 0x1000;
    uint64_t opens_ = 0;
    uint32_t controlsSincePlan_ = 0;
    uint32_t readsSincePlan_ = 0;
};

}  // namespace scope::fuzz
