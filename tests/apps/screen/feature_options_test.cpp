// The options of probes, averaging, persistence, math and setups: what they
// refuse, naming the option and what it allows, and what they set.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/screen/options.h"
#include "apps/screen/setup.h"

namespace {

// These tests hand argument lists to the demo's option parser and check the returned message and
// the Options it fills in. The helper puts a program name in front, since real arguments start at
// index 1, and passes the message back, which is empty on success. Options are applied from left
// to right to the object the caller gives, so a test can parse twice into one object or let a
// later option override an earlier one.
std::string parse(std::vector<const char *> args, demo::Options &options) {
    args.insert(args.begin(), "scope_demo");
    return demo::parseOptions(static_cast<int>(args.size()), args.data(), options);
}

TEST(FeatureOptions, RefusesValuesOutsideTheirRange) {
    // Several values lie just outside a limit, such as 257 for a largest count of 256. "nan" reads
    // as a number but fails both comparisons with a range, so a check that only looks for too
    // small or too large would let it through.
    const struct {
        std::vector<const char *> args;
        const char *message;
    } cases[] = {
        {{"--average", "257"}, "--average: '257' is not a capture count from 1 (off) to 256"},
        {{"--average", "0"}, "--average: '0' is not a capture count"},
        {{"--persistence", "1"},
         "--persistence: '1' is not off, inf or a frame count from 2 to 1000"},
        {{"--persistence", "infinite"}, "--persistence: 'infinite' is not off, inf"},
        {{"--math", "div"}, "--math: 'div' is not one of off, add, sub, mul"},
        {{"--math-scale", "0"}, "--math-scale: '0' is not a number from 0.0001 to 1e+06"},
        {{"--math-scale", "nan"}, "--math-scale: 'nan' is not a number"},
        {{"--math-offset", "1e8"}, "--math-offset: '1e8' is not a number from -1e+07 to 1e+07"},
        {{"--probe1", "2"}, "--probe1: '2' is not one of 1, 10, 100"},
        {{"--probe2", "1000"}, "--probe2: '1000' is not one of 1, 10, 100"},
        {{"--npz", ""}, "--npz: the path is empty"},
        {{"--average"}, "--average needs a value (N)"},
        {{"--setup", "/no/such/setup.json"}, "--setup: /no/such/setup.json: cannot be read"},
    };
    for (const auto &c : cases) {
        demo::Options options = demo::defaultOptions();
        const demo::Options before = options;
        // The expected text only has to start the message, which lets a case leave out the end of
        // a long one.
        EXPECT_EQ(parse(c.args, options).rfind(c.message, 0), 0u) << c.message;
        // A refused value must leave the options as they were, so these fields are compared with
        // the copy taken before parsing.
        EXPECT_EQ(options.features.average, before.features.average);
        EXPECT_EQ(options.features.probe, before.features.probe);
    }
}

TEST(FeatureOptions, SetTheFeatures) {
    demo::Options o = demo::defaultOptions();
    // The value "-1" starts with a dash but must be taken as the offset, not as another option.
    ASSERT_EQ(parse({"--average", "32", "--persistence", "12", "--math", "mul", "--math-scale",
                     "0.25", "--math-offset", "-1", "--probe1", "100", "--probe2", "10"},
                    o),
              "");
    EXPECT_EQ(o.features.average, 32u);
    EXPECT_EQ(o.features.persistence.mode, demo::PersistenceMode::Decay);
    // A number selects the Decay mode and is kept as its frame count.
    EXPECT_EQ(o.features.persistence.frames, 12u);
    EXPECT_EQ(o.features.math.operation, demo::MathOperation::Multiply);
    EXPECT_DOUBLE_EQ(o.features.math.perDivision, 0.25);
    EXPECT_DOUBLE_EQ(o.features.math.offset, -1);
    EXPECT_EQ(o.features.probe, (std::array<uint32_t, 2>{100, 10}));
    // Parsing again into the same object shows that "inf" replaces the Decay mode set above.
    ASSERT_EQ(parse({"--persistence", "inf"}, o), "");
    EXPECT_EQ(o.features.persistence.mode, demo::PersistenceMode::Infinite);
}

// A setup file takes the ranges and the timebase, so autoset is off after
// it, and options after it change what it set.
TEST(FeatureOptions, SetupFileThenOptions) {
    // The process id in the name keeps test runs at the same time from sharing a file.
    const auto file = std::filesystem::temp_directory_path() /
                      ("scope_feature_options_" + std::to_string(getpid()) + ".json");
    demo::Setup saved;
    saved.scope.timebase = 7;
    saved.scope.ch2Volt = 2;
    saved.scope.features.probe = {10, 10};
    ASSERT_EQ(demo::saveSetup(file, saved), "");
    demo::Options o = demo::defaultOptions();
    // The order matters: the signal set before the setup must survive it, while the probe and
    // timebase given after it replace the file's 10 and 7 with 1 and 9.
    ASSERT_EQ(
        parse({"--ch1", "square,300", "--setup", file.c_str(), "--probe2", "1", "--timebase", "9"},
              o),
        "");
    std::filesystem::remove(file);
    EXPECT_FALSE(o.autoset);
    EXPECT_EQ(o.timebase, 9);
    // No option names this range, so the 2 can only come from the file.
    EXPECT_EQ(o.ch2Volt, 2u);
    EXPECT_EQ(o.features.probe, (std::array<uint32_t, 2>{10, 1}));
    EXPECT_EQ(o.ch1.waveform, SCOPESIM_SQUARE);  // signals are not part of a setup
    EXPECT_DOUBLE_EQ(o.ch1.frequency, 300);
}

}  // namespace
