// Every test of the suite starts from the state the libraries have when
// loaded, whichever tests ran before it in the same process and in whatever
// order: gains, relay caches and the acquisition cycle's counters are kept
// for the whole process.
#include <gtest/gtest.h>

#include "tests/kit/sdk_scope.h"

namespace scope::test {
namespace {

class LoadStateBeforeEachTest : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo &) override { restoreLoadState(); }
};

[[maybe_unused]] const bool registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new LoadStateBeforeEachTest);
    return true;
}();

}  // namespace
}  // namespace scope::test
