#pragma once
// A driver table whose answers and faults come from the fuzz input: opens
// that fail, the n-th control failing, short, empty and oversized reads,
// random or constant answer bytes, and a unit unplugged after k reads. The
// kit's adapter injects the faults in front of a device that answers every
// read in full; it never sleeps, and it aborts on what only a faulty library
// does: a control or close on a handle it did not hand out or already
// closed, or handles still open after a call.

#include <cstdint>
#include <optional>

#include "fuzz/support/fuzz_input.h"
#include "scope/driver.h"
#include "tests/kit/faulting_driver.h"

namespace scope::fuzz {

enum class ReadShape : uint8_t { Full, Short, Empty, Oversized, Mixed };
enum class AnswerFill : uint8_t { Random, Zeros, Constant };

struct DriverPlan {
    uint8_t failingOpens = 0;       // bit i: opens i, i + 8, ... fail
    uint32_t failControlAt = 0;     // the n-th control from now fails; 0 none
    uint32_t unplugAfterReads = 0;  // after k bulk reads every open and control fails; 0 never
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

    const ScopeDriver *table() const { return faults_.table(); }
    void attach() const;
    void setPlan(const DriverPlan &plan);
    // Aborts when a call returned with handles still open.
    void checkNoOpenHandles(const char *call) const;
    // Whether the plan lets no open succeed, whatever the call does.
    bool opensAlwaysFail() const { return plan_.failingOpens == 0xFF; }
    // The most bytes any answered read brings when the plan cuts every one
    // short or empty; nothing when reads may come whole.
    std::optional<uint32_t> readLimit() const;

private:
    template <class>
    friend struct test::DriverThunks;

    // The device: every open gives a new handle, every read is answered in
    // full with the plan's fill, every write moves all of its bytes.
    void *open(const char *path);
    int control(const test::ControlCall &call);
    void close(void *) {}
    void sleep(uint32_t) {}

    // The plan's faults, as the adapter's rules.
    bool failsOpen(const test::Event &open);
    test::Verdict verdictFor(const test::Event &control);
    bool unplugged() const;
    ReadShape shapeOfThisRead();

    DriverPlan plan_;
    SplitMix random_{0};
    uintptr_t nextHandle_ = 0x1000;
    uint32_t controlsSincePlan_ = 0;
    uint32_t readsSincePlan_ = 0;
    test::FaultingDriver faults_;
};

}  // namespace scope::fuzz
