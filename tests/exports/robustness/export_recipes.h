#pragma once
// One normal call of every export, with what each of its transfers may do to
// the result when it fails or answers short: the recipes the fault matrix is
// generated from.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tests/exports/robustness/faulting_sim_driver.h"
#include "tests/kit/guarded_buffer.h"

namespace scope::robustness {

using test::GuardedBuffers;

// A simulator behind the faulting driver, and what a recipe's preparation
// hands on to its call.
struct Bench {
    FaultingSimDriver driver;
    uint32_t triggerAddress = 0;

    ScopeSim *sim() const { return driver.sim(); }
};

// What the caller's outputs hold after a call with a fault.
enum class Outputs {
    AsNormal,   // what the call without the fault leaves
    Unchanged,  // what they held before the call
    AsFailed,   // what the call leaves, and the result it gives, when that transfer fails instead
    Any,        // the contract says nothing
};

struct Expectation {
    std::optional<uint64_t> result;  // nothing: the contract leaves it open
    Outputs outputs = Outputs::AsNormal;
};

struct FaultPoint {
    std::span<const Transfer> normalRun;  // the transfers of the call without a fault
    std::size_t index = 0;
    FaultKind kind = FaultKind::Fail;
    uint64_t normalResult = 0;

    const Transfer &transfer() const { return normalRun[index]; }
    // Whether the fault withholds bytes the export uses: a failure always, a
    // read that answers short or empty when it delivers fewer than those.
    bool withholdsUsedBytes() const;
    FaultPoint failedInstead() const;
};

// What a recipe's export does when one of its transfers fails.
using Rule = std::function<Expectation(const FaultPoint &)>;

struct Recipe {
    std::string_view name;                 // the export it calls, as the export table names it
    std::function<void(Bench &)> prepare;  // runs before, without faults
    std::function<uint64_t(Bench &, GuardedBuffers &)> call;
    Rule rule;  // for failed transfers other than link-mode selects and size queries
    // False where the outputs depend on the simulated time (a record's
    // address in the circular memory), so that two normal calls differ.
    bool repeatableOutputs = true;
};

std::span<const Recipe> recipes();
const Recipe *findRecipe(std::string_view name);

// What every export shows when a link-mode select or a transfer-size query
// fails or answers short: the same result and outputs as without the fault.
// A read that answers short or empty but still brings every byte the export
// uses changes nothing either; one that brings fewer is a failed transfer, so
// the export gives what the recipe's rule gives for that failure, and exactly
// the result and outputs of the call in which the read fails. Otherwise the
// recipe's rule decides.
Expectation expectationFor(const Recipe &recipe, const FaultPoint &point);

}  // namespace scope::robustness
