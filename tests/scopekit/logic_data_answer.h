#pragma once
// scopelink's dsoGetLogicData answers 1 whatever the unit, and the acquisition
// cycle pauses after a restart only on an answer of 0. This suite defines its
// own dsoGetLogicData; the dynamic linker binds scopekit's import to it ahead
// of scopelink's. It passes every call on to scopelink unless a test holds a
// LogicDataAnswer, which makes it answer a fixed value instead.

#include <cstddef>
#include <cstdint>

namespace scope::test {

class LogicDataAnswer {
public:
    explicit LogicDataAnswer(uint16_t answer);
    ~LogicDataAnswer();
    LogicDataAnswer(const LogicDataAnswer &) = delete;
    LogicDataAnswer &operator=(const LogicDataAnswer &) = delete;

    // Calls that reached the suite's dsoGetLogicData since the construction.
    std::size_t calls() const;

private:
    std::size_t callsBefore_;
};

}  // namespace scope::test
