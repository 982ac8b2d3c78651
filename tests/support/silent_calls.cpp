/*
 * Runs each listed call against a fresh recording driver and expects its stated result with no
 * driver event recorded at all.
 */
#include "tests/support/silent_calls.h"

#include <gtest/gtest.h>

#include "tests/support/recording_driver.h"

namespace scope::test {

void expectSilent(std::span<const SilentCall> calls) {
    for (const SilentCall &c : calls) {
        RecordingDriver driver;
        driver.setHighSpeed(true);
        EXPECT_EQ(c.call(), c.result) << c.name;
        EXPECT_TRUE(driver.events().empty()) << c.name;
    }
}

}  // namespace scope::test
