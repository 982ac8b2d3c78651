// Injected faults during a readout: a failed read makes it give 0 and leaves
// the caller's buffers as they were; a short or empty read that reports
// success still gives 1 and stays inside the record's buffers; either way the
// frozen record can be read again intact.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/kit/sim_scope.h"

namespace scope::simtest {
namespace {

// Takes a clean readout of a frozen record, injects one fault and reads the same record again into
// buffers with guard words on both sides. The buffers then show whether the readout wrote outside
// its range, or wrote at all when it reported failure. After the faults are cleared, a last
// readout must equal the clean one. The cases cross every readout layout with every fault, and two
// further tests pin down how the injection itself counts.
constexpr std::size_t kGuard = 64;
// Fills the whole buffer, not just the guards, so it also marks entries the readout left alone.
constexpr uint16_t kGuardWord = 0xA5A5;

// Reads and written have to agree with the layout. The short two-channel record is 40 reads of 512
// bytes, 20480 bytes or 10240 pairs at one byte per channel.
struct ReadoutCase {
    const char *name;
    uint16_t timebase;
    uint16_t channelMode;
    uint16_t recordLength;
    uint32_t reads;  // 512-byte bulk reads of the record
    // What the readout writes: entries per buffer, and which buffers.
    std::size_t written;
    bool writesCh1;
    bool writesCh2;
};

// Skips the guard in front of the second buffer and compares only count entries, since a readout
// may fill less than the buffer.
bool sameStart(const std::vector<uint16_t> &clean, const std::vector<uint16_t> &guarded,
               std::size_t count) {
    return std::equal(clean.begin(), clean.begin() + static_cast<long>(count),
                      guarded.begin() + kGuard);
}

// The first two make the readout return 0; after the other three it still returns 1.
enum class Fault { FailedRead, UnpluggedMidRecord, ShortRead, EmptyRead, FailedSizeQuery };

// A short or empty read fails the readout as a failed one does: what it left
// out would become samples. Only the size query's failure leaves it whole.
bool readFails(Fault fault) { return fault != Fault::FailedSizeQuery; }

struct FaultCase {
    ReadoutCase readout;
    Fault fault;
    const char *faultName;
};

// Read faults strike half-way through the record (the slow readout's only read).
void inject(ScopeSim *sim, Fault fault, uint32_t reads) {
    const uint32_t half = reads / 2;
    switch (fault) {
    case Fault::FailedRead: scopesimFailControls(sim, 0, SCOPE_IOCTL_BULK_READ, half, 1); break;
    // Every read from there on fails, as when the unit goes away.
    case Fault::UnpluggedMidRecord:
        scopesimFailControls(sim, 0, SCOPE_IOCTL_BULK_READ, half, reads);
        break;
    case Fault::ShortRead: scopesimShortReads(sim, 0, half, 1, 100); break;
    case Fault::EmptyRead: scopesimShortReads(sim, 0, half, 2, 0); break;
    // The readout's link-mode select makes two requests; the third is its
    // own transfer-size query.
    case Fault::FailedSizeQuery:
        scopesimFailControls(sim, 0, SCOPE_IOCTL_VENDOR_REQUEST, 2, 1);
        break;
    }
}

class FaultDuringReadout : public ::testing::TestWithParam<FaultCase> {};

TEST_P(FaultDuringReadout, StaysInsideTheBuffersAndLosesNothing) {
    const FaultCase &c = GetParam();
    SimScope scope;
    scope.setSignal(0, SCOPESIM_SINE, 2500.0, 0.7);
    scope.setSignal(1, SCOPESIM_SAWTOOTH, 1500.0, 0.4);
    Acquisition a;
    a.setup = {0, c.readout.channelMode, c.readout.timebase, 40, c.readout.recordLength, 0};
    scope.program(a);
    const int64_t address = scope.capture();
    ASSERT_GE(address, 0);
    // The reference for both later comparisons. Reading doesn't use the record up, so the same
    // address can be read again.
    const Channels clean = scope.read(a, static_cast<uint32_t>(address));

    const std::size_t n = a.length();
    // The n entries the readout may use lie between two guards of 64 words.
    std::vector<uint16_t> ch1(n + 2 * kGuard, kGuardWord), ch2(n + 2 * kGuard, kGuardWord);
    const Acquisition before = a;
    inject(scope.sim(), c.fault, c.readout.reads);
    // Called directly, since the test must pass its own guarded buffers.
    const uint16_t status = dsoGetChannelData(0, ch1.data() + kGuard, ch2.data() + kGuard, &a.setup,
                                              &a.positions, static_cast<uint32_t>(address), 0, 0);
    const bool failed = readFails(c.fault);
    EXPECT_EQ(status, failed ? 0 : 1);
    if (failed) {
        // Compares the whole vector, so even a partly filled buffer fails.
        EXPECT_EQ(ch1, std::vector<uint16_t>(n + 2 * kGuard, kGuardWord));
        EXPECT_EQ(ch2, std::vector<uint16_t>(n + 2 * kGuard, kGuardWord));
    }
    // Checked for every fault, including those where the readout reports success.
    for (const auto *buffer : {&ch1, &ch2}) {
        for (std::size_t i = 0; i < kGuard; ++i) {
            ASSERT_EQ((*buffer)[i], kGuardWord) << "before the buffer, " << i;
            ASSERT_EQ((*buffer)[kGuard + n + i], kGuardWord) << "after the buffer, " << i;
        }
    }
    // The readout gets pointers to the caller's settings and must leave them unchanged.
    EXPECT_EQ(std::memcmp(&a.setup, &before.setup, sizeof a.setup), 0);
    EXPECT_EQ(std::memcmp(&a.positions, &before.positions, sizeof a.positions), 0);
    EXPECT_EQ(scopesimOpenHandles(scope.sim()), 0u);
    // Without an answer to the size query the readout still succeeds using smaller transfers, so
    // its samples must match the clean ones.
    if (c.fault == Fault::FailedSizeQuery) {
        // 64-byte reads of the same stream.
        const ReadoutCase &r = c.readout;
        // Only the buffers this layout writes are compared; the single-channel case fills CH2
        // alone.
        if (r.writesCh1) {
            EXPECT_TRUE(sameStart(clean.ch1, ch1, r.written));
        }
        if (r.writesCh2) {
            EXPECT_TRUE(sameStart(clean.ch2, ch2, r.written));
        }
    }

    // Needed before the last readout, because faults can be left over: the unplugged case arms as
    // many failures as the record has reads, but starts half-way.
    scopesimClearFaults(scope.sim());
    EXPECT_TRUE(scope.read(a, static_cast<uint32_t>(address)) == clean);
}

std::vector<FaultCase> cases() {
    const ReadoutCase readouts[] = {{"two_channel", 15, 2, 0, 40, kShort, true, true},
                                    {"two_channel_long", 15, 2, 3, 128, kLong, true, true},
                                    {"single_channel", 4, 1, 0, 40, kShort, false, true},
                                    {"slow", 28, 2, 0, 1, 256, true, true}};
    const std::pair<Fault, const char *> faults[] = {
        {Fault::FailedRead, "failed_read"},
        {Fault::UnpluggedMidRecord, "unplugged_mid_record"},
        {Fault::ShortRead, "short_read"},
        {Fault::EmptyRead, "empty_reads"},
        {Fault::FailedSizeQuery, "failed_size_query"}};
    std::vector<FaultCase> all;
    for (const auto &readout : readouts) {
        for (const auto &[fault, name] : faults) all.push_back({readout, fault, name});
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Readouts, FaultDuringReadout, ::testing::ValuesIn(cases()),
                         [](const auto &testInfo) {
                             // Joins both names, as in slow_short_read, because GoogleTest needs
                             // each case name to be unique.
                             return std::string(testInfo.param.readout.name) + "_" +
                                    testInfo.param.faultName;
                         });

TEST(FaultInjection, FailsTheNextControlsOfOneCodeOnly) {
    SimScope scope;
    // The last two arguments are how many matching controls to let through and how many to fail.
    // Here the next two bulk writes fail, one for each call, and the third goes through.
    scopesimFailControls(scope.sim(), 0, SCOPE_IOCTL_BULK_WRITE, 0, 2);
    EXPECT_EQ(dsoTriggerEnabled(0), 0u);
    EXPECT_EQ(dsoForceTrigger(0), 0u);
    EXPECT_EQ(dsoTriggerEnabled(0), 1u);
    uint16_t id = 0;
    // Lets one request pass and fails the next, so the three ID reads give 1, 0 and 1.
    scopesimFailControls(scope.sim(), 0, SCOPE_IOCTL_VENDOR_REQUEST, 1, 1);
    EXPECT_EQ(dsoGetDeviceID(0, &id), 1u);
    EXPECT_EQ(dsoGetDeviceID(0, &id), 0u);
    EXPECT_EQ(dsoGetDeviceID(0, &id), 1u);
    // Arms 100 failures and clears them at once; the ID read below succeeds only if none is left.
    scopesimFailControls(scope.sim(), 0, 0, 0, 100);
    scopesimClearFaults(scope.sim());
    EXPECT_EQ(dsoGetDeviceID(0, &id), 1u);
}

TEST(FaultInjection, AnEmptyAnswerReadsAsZero) {
    SimScope scope;
    // The version is reported as the second number times 1000 plus the first, so 5 and 2 give
    // 2005.
    scopesimSetFpgaVersion(scope.sim(), 0, 5, 2);
    // Only one read is emptied, so the second query shows the real version again.
    scopesimShortReads(scope.sim(), 0, 0, 1, 0);
    EXPECT_EQ(dsoGetFPGAVersion(0), 0u);
    EXPECT_EQ(dsoGetFPGAVersion(0), 2005u);
}

}  // namespace
}  // namespace scope::simtest
