/*
 * Clears the driver's events before each call, so a failure names the one call that caused it.
 */
#include "tests/kit/silent_calls.h"

#include <gtest/gtest.h>

namespace scope::test {

void expectSilent(RecordingDriver &driver, std::span<const SilentCall> calls) {
    for (const SilentCall &c : calls) {
        driver.clearEvents();
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_TRUE(driver.events().empty()) << c.name;
    }
}

}  // namespace scope::test
