/*
 * Checks how the viewer turns text into its model: single settings, the capture options derived
 * from them, action scripts and the command line. applySetting, parseScript and parseArguments
 * return an empty string on success and the reason otherwise, and the tests judge them by that. A
 * setting goes in through applySetting and is read back through settingValue, while parseArguments
 * fills one Arguments with both settings and script steps. Each test builds its own objects, so
 * their order does not matter.
 */
#include <gtest/gtest.h>

#include "apps/viewer/viewer_args.h"
#include "apps/viewer/viewer_settings.h"

namespace viewer {
namespace {

// One setting's name and its value as text, used for accepted and refused values alike.
struct Change {
    const char *name;
    const char *value;
};

// Every control's setting takes its values and reads them back, so that the
// window's controls show what the model holds.
TEST(ViewerSettings, EverySettingReadsBackWhatItTook) {
    // The value must come back letter for letter, so a row needs the spelling settingValue gives.
    // The numeric rows reach the ends of some ranges: 0 and 8 for volts, 0 and 37 for timebase, 0
    // and 255 for channel position.
    const Change changes[] = {
        {"run", "off"},          {"sweep", "normal"},     {"sweep", "single"},   {"view", "xy"},
        {"view", "fft"},         {"ch1", "off"},          {"ch2", "off"},        {"ch1-volts", "0"},
        {"ch2-volts", "8"},      {"ch1-coupling", "ac"},  {"ch2-coupling", "ac"}, {"ch1-pos", "255"},
        {"ch2-pos", "0"},        {"timebase", "37"},      {"timebase", "0"},     {"trigger", "ch2"},
        {"trigger", "ext"},      {"slope", "falling"},    {"level", "200"},      {"position", "100"},
        {"interp", "step"},      {"interp", "linear"},    {"window", "flattop"}, {"window", "rectangular"},
        {"fft-channel", "ch2"},  {"record", "long"},
    };
    for (const Change &change : changes) {
        Settings settings;
        EXPECT_EQ(applySetting(settings, change.name, change.value), "") << change.name << "=" << change.value;
        EXPECT_EQ(settingValue(settings, change.name), change.value) << change.name;
    }
}

TEST(ViewerSettings, RefusedValuesLeaveTheSettingsAlone) {
    // Most numbers here lie one step outside their range, such as 9 for volts, 38 for timebase and
    // 101 for position. "12x" shows that digits with something after them are refused whole.
    const Change refused[] = {
        {"ch1-volts", "9"},  {"ch2-volts", "-1"}, {"timebase", "38"}, {"position", "101"}, {"level", "256"},
        {"ch1-pos", "12x"},  {"sweep", "roll"},   {"view", ""},       {"trigger", "ch3"},  {"window", "kaiser"},
        {"nonsense", "1"},
    };
    const Settings before;
    for (const Change &change : refused) {
        Settings settings;
        EXPECT_NE(applySetting(settings, change.name, change.value), "") << change.name << "=" << change.value;
        // Compares every setting listed by settingNames, not just the refused one, so a stray
        // write to another setting shows too.
        for (const SettingName &name : settingNames())
            EXPECT_EQ(settingValue(settings, name.name), settingValue(before, name.name)) << change.name;
    }
}

TEST(ViewerSettings, ChannelModeFollowsTheChannelsOn) {
    // Mode 0 captures CH1 alone, 1 CH2 alone and 2 both.
    struct Case {
        bool ch1, ch2;
        uint16_t mode;
    };
    // A channel switched off alone is not captured; with both off both are,
    // so that switching one back on shows it at once.
    for (const Case c : {Case{true, true, 2}, Case{true, false, 0}, Case{false, true, 1}, Case{false, false, 2}}) {
        Settings settings;
        settings.channelOn = {c.ch1, c.ch2};
        EXPECT_EQ(channelMode(settings), c.mode);
        EXPECT_EQ(captureOptions(settings).channelMode, c.mode);
    }
}

TEST(ViewerSettings, TriggerLevelFollowsTheSourceUntilSet) {
    Settings settings;
    settings.scope.ch1Position = 90;
    settings.scope.ch2Position = 170;
    // No level has been set yet, so it is CH1's position, 90.
    EXPECT_EQ(triggerLevel(settings), 90);
    ASSERT_EQ(applySetting(settings, "level", "40"), "");
    EXPECT_EQ(triggerLevel(settings), 40);
    // The level set for CH1's scale would mean another voltage on CH2.
    ASSERT_EQ(applySetting(settings, "trigger", "ch2"), "");
    // Changing the source dropped the 40, and the level is now CH2's position, 170.
    EXPECT_EQ(triggerLevel(settings), 170);
    EXPECT_EQ(captureOptions(settings).triggerSource, 1);
    ASSERT_EQ(applySetting(settings, "trigger", "ext"), "");
    EXPECT_EQ(captureOptions(settings).triggerSource, 3);
}

TEST(ViewerSettings, RollModeIsTheSlowTimebases) {
    Settings settings;
    // The two constants are the timebases on either side of the change to roll mode.
    settings.scope.timebase = scope::instrument::kLastFullRecordTimebase;
    EXPECT_FALSE(rollMode(settings));
    settings.scope.timebase = scope::instrument::kFirstSlowTimebase;
    EXPECT_TRUE(rollMode(settings));
}

TEST(ViewerScript, ParsesStepsInOrder) {
    std::vector<Step> steps;
    // The empty step between the two semicolons is skipped, and the blank in "a b.png" stays part
    // of the value.
    ASSERT_EQ(parseScript("timebase=12;;autoset;wait=3;shot=a b.png;export-csv=x.csv;quit", steps), "");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"timebase", "12"}, {"autoset", ""}, {"wait", "3"}, {"shot", "a b.png"}, {"export-csv", "x.csv"}, {"quit", ""}};
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].name, expected[i].first);
        EXPECT_EQ(steps[i].value, expected[i].second);
    }
}

TEST(ViewerScript, RefusesWhatItCannotRun) {
    for (const char *script : {"timebase=99", "jump", "wait=", "wait=x", "autoset=1", "shot", "ch1-volts"}) {
        // Starts with one step in the list, to show that a refused script neither clears it nor
        // adds to it.
        std::vector<Step> steps{{"kept", ""}};
        EXPECT_NE(parseScript(script, steps), "") << script;
        ASSERT_EQ(steps.size(), 1u) << script;
        EXPECT_EQ(steps[0].name, "kept");
    }
}

// Puts a program name in front, as argv[0] would be. args is a copy, so the caller's list stays as
// it was. No null pointer follows the last argument, so parseArguments must go by the count.
std::string parse(std::vector<const char *> args, Arguments &arguments) {
    args.insert(args.begin(), "scopeview");
    return parseArguments(static_cast<int>(args.size()), args.data(), arguments);
}

TEST(ViewerArguments, TakesTheDemoOptionsWithoutAutoset) {
    Arguments arguments;
    ASSERT_EQ(parse({"--sim", "--timebase", "12", "--ch1", "square,2000", "--channels", "ch2"}, arguments), "");
    EXPECT_TRUE(arguments.simulator);
    EXPECT_FALSE(arguments.autoset);
    EXPECT_EQ(arguments.settings.scope.timebase, 12);
    EXPECT_EQ(arguments.settings.scope.ch1.waveform, static_cast<uint32_t>(SCOPESIM_SQUARE));
    EXPECT_EQ(arguments.settings.scope.ch1.frequency, 2000);
    // --channels ch2 switches CH1 off, yet the waveform given with --ch1 is kept.
    EXPECT_FALSE(arguments.settings.channelOn[0]);
    EXPECT_TRUE(arguments.settings.channelOn[1]);
}

TEST(ViewerArguments, ScreenshotWaitsForItsFramesAfterTheActions) {
    Arguments arguments;
    ASSERT_EQ(parse({"--actions", "view=xy", "--screenshot", "out.png", "--frames", "7"}, arguments), "");
    // One step comes from --actions and three from --screenshot: wait 7 frames, save the picture,
    // quit. The size is asserted first because the lines below index the list.
    ASSERT_EQ(arguments.script.size(), 4u);
    EXPECT_EQ(arguments.script[0].name, "view");
    EXPECT_EQ(arguments.script[1].name, "wait");
    EXPECT_EQ(arguments.script[1].value, "7");
    EXPECT_EQ(arguments.script[2].name, "shot");
    EXPECT_EQ(arguments.script[2].value, "out.png");
    EXPECT_EQ(arguments.script[3].name, "quit");
}

TEST(ViewerArguments, NamesTheOptionItRefuses) {
    // In the last row each option is good alone; together they are refused, and the message must
    // name --timebase.
    const std::vector<std::vector<const char *>> refused{
        {"--frames", "0"}, {"--size", "100x100"}, {"--actions", "fly"}, {"--screenshot"}, {"--bogus"},
        {"--autoset", "--timebase", "3"}};
    // Matched to the rows of refused by index, so both lists need the same length and order.
    const char *named[] = {"--frames", "--size", "--actions", "--screenshot", "--bogus", "--timebase"};
    for (std::size_t i = 0; i < refused.size(); ++i) {
        Arguments arguments;
        EXPECT_NE(parse(refused[i], arguments).find(named[i]), std::string::npos) << named[i];
    }
}

}  // namespace
}  // namespace viewer
