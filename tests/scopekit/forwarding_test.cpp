// The forwarding exports, the level table with its gains, and the trigger
// and sample-rate call with its record-length translation.
#include <gtest/gtest.h>

#include <functional>

#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "tests/kit/level_table.h"
#include "tests/kit/sdk_scope.h"
#include "tests/kit/silent_calls.h"
#include "tests/kit/wire_trace.h"

namespace scope::test {
namespace {

// Both sides of the offset case below take this same record by pointer. The five positions all
// differ, so taking one for another can change what is sent.
const ChannelPositions kPositions{100, 150, 120, 130, 140};
// sdSetFilt takes this record, while dsoSetFilt takes the three loose values 1, 0, 1 written out
// in the table below. A change here has to be matched there, or the two traces stop agreeing.
const TriggerSettings kFilters{1, 0, 1, 0, 1};

// One export and the scopelink call it must match, both widened to uint32_t so that a single
// runner serves return types of different widths.
struct ForwardingCase {
    const char *name;
    std::function<uint32_t(uint32_t)> sd;
    std::function<uint32_t(uint32_t)> dso;
};

const ForwardingCase kForwarding[] = {
    {"search", [](uint32_t u) { return uint32_t{sdSearchDevice(u)}; },
     [](uint32_t u) { return uint32_t{dsoSearchDevice(u)}; }},
    {"init level range", [](uint32_t u) { return sdInitLevelRange(u); },
     [](uint32_t u) { return InitLevelRange(u); }},
    {"voltage and coupling",
     [](uint32_t u) {
         // Both sides of this case set up the level ranges first, so neither depends on what an
         // earlier case left behind. Whatever that setup sends is part of both traces.
         InitLevelRange(u);
         return uint32_t{sdSetVoltageAndCoupling(u, 3, 7, 1, 0, 3)};
     },
     [](uint32_t u) {
         InitLevelRange(u);
         return uint32_t{dsoSetVoltageAndCoupling(u, 3, 7, 1, 0, 3)};
     }},
    {"filters", [](uint32_t u) { return uint32_t{sdSetFilt(u, &kFilters)}; },
     [](uint32_t u) { return uint32_t{dsoSetFilt(u, 1, 0, 1)}; }},
    {"offset",
     [](uint32_t u) { return uint32_t{sdSetOffset(u, &kPositions, 2, 5, 1, kLevelTable)}; },
     [](uint32_t u) { return uint32_t{dsoSetOffset(u, &kPositions, 2, 5, 1, kLevelTable)}; }},
    {"capture start", [](uint32_t u) { return uint32_t{sdCaptureStart(u)}; },
     [](uint32_t u) { return uint32_t{dsoCaptureStart(u)}; }},
    {"force trigger", [](uint32_t u) { return sdForceTrigger(u); },
     [](uint32_t u) { return dsoForceTrigger(u); }},
    {"trigger enabled", [](uint32_t u) { return sdTriggerEnabled(u); },
     [](uint32_t u) { return dsoTriggerEnabled(u); }},
};

// Result and trace are kept apart so that a failure tells whether the return value or the traffic
// differs.
struct Outcome {
    uint32_t result;
    std::vector<std::string> trace;
};

// Runs one call against a fresh SdkScope, so that the trace holds nothing from earlier cases.
// Unplugging always hits unit 2, whatever `unit` says, so callers have to address unit 2 for the
// unplugged run to mean anything.
Outcome run(const std::function<uint32_t(uint32_t)> &call, uint32_t unit, bool plugged) {
    SdkScope scope;
    if (!plugged) scope.driver.unplugUnit(2);
    const uint32_t result = call(unit);
    EXPECT_EQ(scope.driver.openHandles(), 0u);
    return {result, scope.driver.trace()};
}

TEST(Forwarding, EachExportDoesExactlyWhatItsScopelinkFunctionDoes) {
    for (const auto &c : kForwarding) {
        for (bool plugged : {true, false}) {
            // 0x10002 holds 2 in its low 16 bits. Matching the scopelink call on plain 2 shows
            // that the export ignores the upper half of the unit argument.
            const Outcome sd = run(c.sd, 0x10002, plugged);
            const Outcome dso = run(c.dso, 2, plugged);
            EXPECT_EQ(sd.result, dso.result) << c.name << (plugged ? "" : " unplugged");
            EXPECT_EQ(sd.trace, dso.trace) << c.name << (plugged ? "" : " unplugged");
        }
    }
}

TEST(Forwarding, NullRecordsFailWithoutSending) {
    SdkScope scope;
    // The other arguments are ones that would not fail by themselves, such as unit 0 and a count
    // of 44, which leaves the null pointer as the reason for the 0.
    const SilentCall calls[] = {
        {"filters", [] { return uint32_t{sdSetFilt(0, nullptr)}; }, 0},
        {"trigger and sample rate",
         [] { return uint32_t{sdSetTriggerAndSampleRate(0, 0, nullptr, 0)}; }, 0},
        {"channel level", [] { return uint32_t{sdGetChannelLevel(0, nullptr, 44)}; }, 0},
    };
    expectSilent(scope.driver, calls);
}

// --- trigger and sample rate

// What scopelink's split setting itself sends for the setup the SDK hands it.
Lines splitTriggerTrace(const CaptureSetup &deviceSetup) {
    // These arguments are what the export is expected to pass on for unit 1, so they have to
    // change together with the sdSetTriggerAndSampleRate call in the test below.
    return traceOf([&] { dsoSetTriggerAndSampleRateNew(1, 1, &deviceSetup, 1, 0, 0, 0, 2); });
}

TEST(TriggerAndSampleRate, HandsScopelinkItsRecordCodeOnTheSplitPathAndRestoresTheCallers) {
    const CaptureSetup base{1, 2, 14, 40, 0, 0};
    CaptureSetup shortCode = base, longCode = base;
    shortCode.recordLength = 0;
    longCode.recordLength = 3;
    // If codes 0 and 3 gave the same trace, the comparisons in the loop could not tell which one
    // was handed on.
    ASSERT_NE(splitTriggerTrace(shortCode), splitTriggerTrace(longCode));
    ASSERT_EQ(dsoGetLogicData(1), 1);

    struct Case {
        uint16_t callers;
        uint16_t device;
    };
    // Caller code 10 becomes 0 and the others become 3. The callers' 0 also turns into 3, so a
    // value that looks like a device code is still translated.
    for (const Case c : {Case{10, 0}, Case{7, 3}, Case{0, 3}, Case{3, 3}, Case{0xFFFF, 3}}) {
        SdkScope scope;
        CaptureSetup setup = base;
        setup.recordLength = c.callers;
        CaptureSetup expected = base;
        expected.recordLength = c.device;
        EXPECT_EQ(sdSetTriggerAndSampleRate(0x10001, 1, &setup, 1), 1) << c.callers;
        EXPECT_EQ(scope.driver.trace(), splitTriggerTrace(expected)) << c.callers;
        EXPECT_EQ(setup.recordLength, c.callers);
    }
}

TEST(TriggerAndSampleRate, RestoresTheRecordLengthWhenTheCallFails) {
    // Codes 10 and 7 translate to 0 and 3, so both differ from their translation and a missed
    // restore would show.
    for (uint16_t callers : {uint16_t{10}, uint16_t{7}}) {
        SdkScope scope;
        scope.driver.unplugUnit(1);
        CaptureSetup setup{0, 2, 14, 40, callers, 0};
        // The split commands report 1 even when nothing could be sent.
        EXPECT_EQ(sdSetTriggerAndSampleRate(1, 0, &setup, 0), 1);
        EXPECT_TRUE(scope.driver.bulkWrites().empty());
        EXPECT_EQ(setup.recordLength, callers);
        EXPECT_EQ(scope.driver.openHandles(), 0u);
    }
}

// --- level table

TEST(ChannelLevel, AssemblesEntriesHighByteFirstFromTwiceTheCount) {
    SdkScope scope;
    std::vector<uint8_t> table(88);
    // Each byte holds its own index, so an entry built from the wrong offset shows. Entry 43 takes
    // bytes 86 and 87, giving 22103.
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = static_cast<uint8_t>(i);
    table[0] = 0x12;
    table[1] = 0x34;
    table[80] = 0x27;  // 10000: gain 1.0
    table[81] = 0x10;
    scope.driver.setVendorAnswer(0xA2, table);
    std::vector<uint16_t> levels(44, 0xAAAA);
    EXPECT_EQ(sdGetChannelLevel(0x10001, levels.data(), 44), 1);

    EXPECT_EQ(levels[0], 0x1234);
    EXPECT_EQ(levels[40], 10000);
    EXPECT_EQ(levels[43], 86 * 256 + 87);
    const auto requests = scope.driver.vendorRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request(), 0xA2);
    EXPECT_EQ(requests[0].value(), 8);
    EXPECT_EQ(requests[0].outputSize, 88u);
    EXPECT_EQ(scope.driver.openHandles(), 0u);
}

TEST(ChannelLevel, ReadsUpTo4096Entries) {
    SdkScope scope;
    // 4096 entries of two bytes each make 8192 bytes. This is the largest count accepted, as the
    // next test has 4097 refused.
    std::vector<uint8_t> answer(8192, 0);
    answer[80] = answer[82] = 0x27;  // both gains 10000: 1.0
    answer[81] = answer[83] = 0x10;
    scope.driver.queueVendorAnswer(0xA2, answer);
    std::vector<uint16_t> levels(4096, 0xAAAA);
    EXPECT_EQ(sdGetChannelLevel(0, levels.data(), 4096), 1);
    const auto requests = scope.driver.vendorRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].outputSize, 8192u);
}

TEST(ChannelLevel, RejectsUnitsAndCountsOutsideTheTableWithoutSendingOrWriting) {
    struct Case {
        uint32_t unit;
        uint32_t count;
    };
    // Units are judged by their low 16 bits, so 0x10004 is refused like 4. A count of 41 ends at
    // entry 40 and would miss the second gain in entry 41. 0x10029 is too large as a whole and is
    // 41 in its low half, so it fails either way.
    for (const Case c : {Case{4, 42}, Case{0x10004, 42}, Case{0xFFFF, 44}, Case{0, 41}, Case{0, 0},
                         Case{0, 4097}, Case{1, 0x10029}}) {
        SdkScope scope;
        // With 4100 entries even a wrongful write for the count 4097 stays inside the vector,
        // where the comparison below finds it.
        std::vector<uint16_t> levels(4100, 0xAAAA);
        EXPECT_EQ(sdGetChannelLevel(c.unit, levels.data(), c.count), 0) << c.unit << " " << c.count;
        EXPECT_TRUE(scope.driver.events().empty()) << c.unit << " " << c.count;
        EXPECT_EQ(levels, std::vector<uint16_t>(4100, 0xAAAA));
    }
}

TEST(ChannelLevel, FailedReadLeavesTheCallersArrayAlone) {
    // The request fails in both rounds, once with the unit present and once with it gone, and the
    // handle count must return to zero each time.
    for (bool unplugged : {false, true}) {
        SdkScope scope;
        if (unplugged) scope.driver.unplugUnit(0);
        scope.driver.failVendorRequest(0xA2);
        std::vector<uint16_t> levels(44, 0xAAAA);
        EXPECT_EQ(sdGetChannelLevel(0, levels.data(), 44), 0);
        EXPECT_EQ(levels, std::vector<uint16_t>(44, 0xAAAA));
        EXPECT_EQ(scope.driver.openHandles(), 0u);
    }
}

}  // namespace
}  // namespace scope::test
