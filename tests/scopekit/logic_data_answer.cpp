/*
 * Stands in for scopelink's dsoGetLogicData: each call is counted, then answered with the value a
 * live LogicDataAnswer has set or, without one, passed on to scopelink.
 */
#include "tests/scopekit/logic_data_answer.h"

#include <dlfcn.h>

#include <atomic>
#include <optional>

#include "scope/scopelink.h"

namespace scope::test {
namespace {

// A plain optional, unlike the atomic counter, so set or clear it only while no other thread is
// calling dsoGetLogicData.
std::optional<uint16_t> fixedAnswer;
std::atomic<std::size_t> callCount{0};

using LogicDataFunction = uint16_t(SCOPE_CALL *)(uint32_t);

// RTLD_NEXT searches the objects after this one, which skips the definition below; finding that
// one would make it call itself without end. The lookup runs once, and its result is null if no
// other definition exists.
LogicDataFunction scopelinkLogicData() {
    static const auto function =
        reinterpret_cast<LogicDataFunction>(dlsym(RTLD_NEXT, "dsoGetLogicData"));
    return function;
}

}  // namespace

LogicDataAnswer::LogicDataAnswer(uint16_t answer) : callsBefore_(callCount) {
    fixedAnswer = answer;
}

// Clears the answer instead of bringing back an earlier one, so two of these objects must not
// overlap.
LogicDataAnswer::~LogicDataAnswer() { fixedAnswer.reset(); }

std::size_t LogicDataAnswer::calls() const { return callCount - callsBefore_; }

}  // namespace scope::test

extern "C" SCOPE_API uint16_t SCOPE_CALL dsoGetLogicData(uint32_t unit) {
    ++scope::test::callCount;
    if (scope::test::fixedAnswer) return *scope::test::fixedAnswer;
    // No scopelink behind this one would make every split-path test fail.
    const auto scopelink = scope::test::scopelinkLogicData();
    return scopelink ? scopelink(unit) : 0;
}
