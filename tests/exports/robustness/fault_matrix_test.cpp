// The fault matrix: every export runs once normally on the simulator, its
// transfers are counted, and then it runs again with transfer k failing, or
// answering short or empty, for every k. Each case checks the result against
// the export's contract, that no handle stays open, that no buffer is written
// past its ends and no read-only record at all, that the outputs hold what the
// contract says, and that the next normal call gives the normal result. A
// read that answers fewer bytes than the export uses must give exactly what
// the call gives when that read fails.
//
// A long run of transfers of one shape (the flash chunks, the blocks of a
// readout) is tested at its first two and its last transfer, and a transfer
// that recurs in the same surroundings (autoset's trials) at its first two
// occurrences.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "exports/export_table.h"
#include "scope/sim.h"
#include "tests/exports/robustness/export_recipes.h"

namespace scope::robustness {
namespace {

struct MatrixCase {
    std::string recipe;
    std::size_t transfer = 0;
    std::optional<FaultKind> kind;  // nothing: the export makes no transfer
    std::string label;              // the transfer's shape in the normal run
};

const char *kindName(FaultKind kind);

std::ostream &operator<<(std::ostream &out, const MatrixCase &c) {
    out << c.recipe;
    if (c.kind) out << ", transfer " << c.transfer << " (" << c.label << ") " << kindName(*c.kind);
    return out;
}

const char *kindName(FaultKind kind) {
    switch (kind) {
    case FaultKind::Fail: return "fail";
    case FaultKind::Short: return "short";
    case FaultKind::Empty: return "empty";
    case FaultKind::OneByte: return "onebyte";
    }
    return "?";
}

std::string caseName(const testing::TestParamInfo<MatrixCase> &info) {
    const MatrixCase &c = info.param;
    if (!c.kind) return c.recipe + "_no_transfers";
    char index[16];
    std::snprintf(index, sizeof index, "%03zu", c.transfer);
    return c.recipe + "_" + index + "_" + c.label + "_" + kindName(*c.kind);
}

struct CallRun {
    uint64_t result = 0;
    std::vector<Transfer> transfers;
    std::vector<uint8_t> outputs;
    std::vector<uint8_t> initialOutputs;
    bool guardsIntact = false;
    bool inputsUnchanged = false;
    bool faultApplied = false;
};

CallRun runOnce(const Recipe &recipe, Bench &bench, std::optional<Fault> fault = std::nullopt) {
    recipe.prepare(bench);
    bench.driver.arm(fault);
    GuardedBuffers buffers;
    CallRun run;
    run.result = recipe.call(bench, buffers);
    run.transfers = bench.driver.transfers();
    run.outputs = buffers.outputs();
    run.initialOutputs = buffers.initialOutputs();
    run.guardsIntact = buffers.guardsIntact();
    run.inputsUnchanged = buffers.inputsUnchanged();
    run.faultApplied = bench.driver.faultApplied();
    return run;
}

void expectClean(const CallRun &run, const Bench &bench, const char *which) {
    SCOPED_TRACE(which);
    EXPECT_TRUE(run.guardsIntact) << "a buffer was written past one of its ends";
    EXPECT_TRUE(run.inputsUnchanged) << "a read-only record changed";
    EXPECT_EQ(bench.driver.opens(), bench.driver.closes()) << "opens and closes differ";
    EXPECT_EQ(bench.driver.openHandles(), 0u);
    EXPECT_EQ(scopesimOpenHandles(bench.sim()), 0u);
}

// Transfers k to test: of a run of equal shapes the first two and the last;
// of those, each at most twice in the same surroundings (the shapes before
// and after it and its place in its run). The call's last transfer always.
std::vector<std::size_t> sampled(const std::vector<Transfer> &transfers) {
    const auto labelAt = [&](std::size_t k) {
        return k < transfers.size() ? transfers[k].label() : std::string("end");
    };
    std::vector<std::size_t> picks;
    std::map<std::string, int> seen;
    std::size_t start = 0;
    while (start < transfers.size()) {
        std::size_t end = start + 1;
        while (end < transfers.size() && transfers[end].sameShape(transfers[start])) ++end;
        for (std::size_t k = start; k < end; ++k) {
            const bool last = k + 1 == end;
            if (k >= start + 2 && !last) continue;
            const std::string place = last ? "last" : k == start ? "first" : "second";
            const std::string surroundings = (start ? labelAt(start - 1) : "start") + "|" +
                                             labelAt(k) + "|" + labelAt(end) + "|" + place;
            if (seen[surroundings]++ < 2 || k + 1 == transfers.size()) picks.push_back(k);
        }
        start = end;
    }
    return picks;
}

// A bulk read also answers its first byte alone: fewer bytes than most
// queries use, while a short one still holds them.
std::vector<FaultKind> kindsFor(const Transfer &transfer) {
    if (!transfer.isRead()) return {FaultKind::Fail};
    if (transfer.size < 2) return {FaultKind::Fail, FaultKind::Empty};
    if (transfer.isBulkRead())
        return {FaultKind::Fail, FaultKind::Short, FaultKind::Empty, FaultKind::OneByte};
    return {FaultKind::Fail, FaultKind::Short, FaultKind::Empty};
}

std::vector<MatrixCase> generateCases() {
    std::vector<MatrixCase> cases;
    for (const Recipe &recipe : recipes()) {
        Bench bench;
        const CallRun normal = runOnce(recipe, bench);
        const std::string name(recipe.name);
        if (normal.transfers.empty()) cases.push_back({name, 0, std::nullopt, ""});
        for (const std::size_t k : sampled(normal.transfers)) {
            const Transfer &transfer = normal.transfers[k];
            for (const FaultKind kind : kindsFor(transfer))
                cases.push_back({name, k, kind, transfer.label()});
        }
    }
    return cases;
}

class FaultMatrix : public testing::TestWithParam<MatrixCase> {};

TEST_P(FaultMatrix, KeepsTheContract) {
    const MatrixCase &c = GetParam();
    const Recipe *recipe = findRecipe(c.recipe);
    ASSERT_NE(recipe, nullptr);

    Bench normalBench;
    const CallRun normal = runOnce(*recipe, normalBench);
    expectClean(normal, normalBench, "the normal run");
    if (!c.kind) {
        EXPECT_TRUE(normal.transfers.empty());
        return;
    }
    ASSERT_LT(c.transfer, normal.transfers.size()) << "the normal run is not reproducible";
    ASSERT_EQ(normal.transfers[c.transfer].label(), c.label)
        << "the normal run is not reproducible";

    const Expectation expected =
        expectationFor(*recipe, FaultPoint{normal.transfers, c.transfer, *c.kind, normal.result});
    // One bench at a time: each attaches its driver for its lifetime.
    std::optional<CallRun> failed;
    if (expected.outputs == Outputs::AsFailed) {
        Bench failedBench;
        failed = runOnce(*recipe, failedBench, Fault{c.transfer, FaultKind::Fail});
        ASSERT_TRUE(failed->faultApplied);
    }

    Bench bench;
    const CallRun faulted = runOnce(*recipe, bench, Fault{c.transfer, *c.kind});
    ASSERT_TRUE(faulted.faultApplied);
    if (expected.result) {
        EXPECT_EQ(faulted.result, *expected.result) << "the result";
    }
    switch (expected.outputs) {
    case Outputs::AsNormal:
        EXPECT_TRUE(faulted.outputs == normal.outputs) << "outputs differ from the normal run";
        break;
    case Outputs::Unchanged:
        EXPECT_TRUE(faulted.outputs == faulted.initialOutputs) << "outputs were written";
        break;
    case Outputs::AsFailed:
        EXPECT_EQ(faulted.result, failed->result) << "the result of the failed read";
        EXPECT_TRUE(faulted.outputs == failed->outputs)
            << "outputs differ from those of the failed read";
        break;
    case Outputs::Any: break;
    }
    expectClean(faulted, bench, "the run with the fault");

    const CallRun next = runOnce(*recipe, bench);
    EXPECT_EQ(next.result, normal.result) << "the next normal call";
    if (recipe->repeatableOutputs) {
        EXPECT_TRUE(next.outputs == normal.outputs) << "the next normal call's outputs";
    }
    EXPECT_EQ(next.transfers.size(), normal.transfers.size()) << "the next normal call";
    expectClean(next, bench, "the next normal call");
}

INSTANTIATE_TEST_SUITE_P(Exports, FaultMatrix, testing::ValuesIn(generateCases()), caseName);

// A built export without a recipe would escape the matrix. libscopeusb's
// exports stand outside it: they make a driver table rather than call one,
// and the fake USB bus's tests put faults under that table.
TEST(FaultMatrixCoverage, EveryBuiltExportHasARecipeAndEveryRecipeAnExport) {
    std::set<std::string_view> listed;
    for (const auto &row : exports::kExports) {
        if (!row.built || row.library == exports::Library::scopeusb) continue;
        listed.insert(row.name);
        EXPECT_NE(findRecipe(row.name), nullptr) << row.name << " has no normal-call recipe";
    }
    std::set<std::string_view> seen;
    for (const Recipe &recipe : recipes()) {
        EXPECT_TRUE(listed.count(recipe.name)) << recipe.name << " is not a built export";
        EXPECT_TRUE(seen.insert(recipe.name).second) << recipe.name << " has two recipes";
    }
}

}  // namespace
}  // namespace scope::robustness
