/*
 * Checks the viewer's settings, script and command line as plain data, without a window or an
 * instrument. applySetting takes a name and a text, and answers with an empty string or the reason
 * for refusing; settingValue reads the text back. From the same Settings come the values a capture
 * is asked for, such as channel mode, trigger source and level, and the scale that turns levels
 * into volts and back. The script and the command line are parsed into steps and Arguments, with
 * the same rule of an empty string for success. The tests share no state, so they can run in any
 * order.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "apps/screen/screen.h"

#include "apps/viewer/viewer_args.h"
#include "apps/viewer/viewer_settings.h"
#include "common/instrument.h"

namespace viewer {
namespace {

// A setting's name and a value as text, for the accepted and the refused tables alike.
struct Change {
    const char *name;
    const char *value;
};

// Every control's setting takes its values and reads them back, so that the
// window's controls show what the model holds.
TEST(ViewerSettings, EverySettingReadsBackWhatItTook) {
    // Ranges are tried at their ends, such as timebase 0 and 37. The values must be in the
    // spelling that settingValue gives back, since the texts are compared exactly.
    const Change changes[] = {
        {"run", "off"},         {"sweep", "normal"},    {"sweep", "single"},
        {"view", "xy"},         {"view", "fft"},        {"ch1", "off"},
        {"ch2", "off"},         {"ch1-volts", "0"},     {"ch2-volts", "8"},
        {"ch1-coupling", "ac"}, {"ch2-coupling", "ac"}, {"ch1-pos", "255"},
        {"ch2-pos", "0"},       {"timebase", "37"},     {"timebase", "0"},
        {"trigger", "ch2"},     {"trigger", "ext"},     {"slope", "falling"},
        {"level", "200"},       {"position", "100"},    {"interp", "step"},
        {"interp", "linear"},   {"window", "flattop"},  {"window", "rectangular"},
        {"fft-channel", "ch2"}, {"record", "long"},
    };
    for (const Change &change : changes) {
        // Fresh settings for each entry, so that none depends on the one before.
        Settings settings;
        EXPECT_EQ(applySetting(settings, change.name, change.value), "")
            << change.name << "=" << change.value;
        EXPECT_EQ(settingValue(settings, change.name), change.value) << change.name;
    }
}

TEST(ViewerSettings, RefusedValuesLeaveTheSettingsAlone) {
    // Mostly one step beyond a range: 9 after the last volt range 8, 38 after timebase 37, 101
    // after 100 percent and 256 after level 255. The others are trailing text, an empty value,
    // unknown words and an unknown name.
    const Change refused[] = {
        {"ch1-volts", "9"}, {"ch2-volts", "-1"},  {"timebase", "38"}, {"position", "101"},
        {"level", "256"},   {"ch1-pos", "12x"},   {"sweep", "roll"},  {"view", ""},
        {"trigger", "ch3"}, {"window", "kaiser"}, {"nonsense", "1"},
    };
    const Settings before;
    for (const Change &change : refused) {
        Settings settings;
        EXPECT_NE(applySetting(settings, change.name, change.value), "")
            << change.name << "=" << change.value;
        // The whole list is compared, so a refused value may not disturb another setting either.
        for (const SettingName &name : settingNames())
            EXPECT_EQ(settingValue(settings, name.name), settingValue(before, name.name))
                << change.name;
    }
}

TEST(ViewerSettings, ChannelModeFollowsTheChannelsOn) {
    struct Case {
        bool ch1, ch2;
        // 0 captures CH1 alone, 1 CH2 alone and 2 both.
        uint16_t mode;
    };
    // A channel switched off alone is not captured; with both off both are,
    // so that switching one back on shows it at once.
    for (const Case c :
         {Case{true, true, 2}, Case{true, false, 0}, Case{false, true, 1}, Case{false, false, 2}}) {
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
    // No level has been set yet, so the trigger sits on the 0 V line of its source: CH1's position
    // 90.
    EXPECT_EQ(triggerLevel(settings), 90);
    ASSERT_EQ(applySetting(settings, "level", "40"), "");
    EXPECT_EQ(triggerLevel(settings), 40);
    // The level set for CH1's scale would mean another voltage on CH2.
    ASSERT_EQ(applySetting(settings, "trigger", "ch2"), "");
    // Changing the source drops the 40 set before, and the level follows CH2's position 170.
    EXPECT_EQ(triggerLevel(settings), 170);
    EXPECT_EQ(captureOptions(settings).triggerSource, 1);
    ASSERT_EQ(applySetting(settings, "trigger", "ext"), "");
    // The external input is source 3, not the number after CH2's 1.
    EXPECT_EQ(captureOptions(settings).triggerSource, 3);
}

// The level's text in the settings beside the screen.
std::string infoPanelLevel(const Settings &settings) {
    // Looks the line up by its label. Without one the result is empty, which matches no formatted
    // level.
    for (const demo::SettingsLine &line :
         demo::settingsLines(captureOptions(settings), {std::nullopt, false}))
        if (line.label == "level") return line.value;
    return {};
}

// The control shows the level in volts of the trigger channel and gives back
// the very level it showed, on every range and position of either channel.
TEST(ViewerSettings, TriggerLevelVoltsRoundTripAndMatchTheInfoPanel) {
    for (const char *source : {"ch1", "ch2"}) {
        for (uint32_t range = 0; range < scope::instrument::kVoltIndexCount; ++range) {
            for (const uint16_t position : std::initializer_list<uint16_t>{0, 37, 128, 176, 255}) {
                Settings settings;
                ASSERT_EQ(applySetting(settings, "trigger", source), "");
                // Both channels get the same range and position, so the expected values hold
                // whichever one is the trigger source.
                settings.scope.ch1Volt = settings.scope.ch2Volt = range;
                settings.scope.ch1Position = settings.scope.ch2Position = position;
                const std::optional<LevelScale> scale = triggerLevelScale(settings);
                ASSERT_TRUE(scale);
                // The channel's position is its 0 V line, so a level there is exactly 0 V.
                EXPECT_EQ(levelVolts(*scale, position), 0.0);
                for (uint32_t level = 0; level <= scope::instrument::kSampleMax; ++level) {
                    const auto given = static_cast<uint16_t>(level);
                    const double volts = levelVolts(*scale, given);
                    ASSERT_EQ(levelForVolts(*scale, volts), given)
                        << source << " range " << range << " at " << position;
                    // Half a count either way still names the same level.
                    const double halfCount = scale->voltsPerDivision / 32 * 0.49;
                    ASSERT_EQ(levelForVolts(*scale, volts + halfCount), given);
                    ASSERT_EQ(levelForVolts(*scale, volts - halfCount), given);
                    // The texts are compared on the ranges whose step needs two decimals. Every
                    // 17th level is enough there and includes both ends, as 255 is 15 times 17.
                    if (levelVoltsDecimals(*scale) == 2 && level % 17 == 0) {
                        settings.scope.triggerLevel = given;
                        EXPECT_EQ(formatLevelVolts(*scale, volts), infoPanelLevel(settings));
                    }
                }
            }
        }
    }
}

TEST(ViewerSettings, TriggerLevelVoltsScaleStepAndText) {
    Settings settings;  // CH1 at 0.5 V/div, its 0 V line at position 80
    const LevelScale scale = *triggerLevelScale(settings);
    EXPECT_EQ(scale.zeroLevel, 80);
    // Smaller positions are higher on the screen: (80 - 48) / 32 is one division, or +0.5 V.
    EXPECT_DOUBLE_EQ(levelVolts(scale, 48), 0.5);  // a division above
    EXPECT_DOUBLE_EQ(levelVoltsStep(scale), 0.1);
    // Five steps make a division: 32 counts, 6 or 7 a step.
    EXPECT_EQ(levelForVolts(scale, 0.1), 74);
    EXPECT_EQ(levelForVolts(scale, 0.5), 48);
    // Beyond the screen: the first and the last position.
    EXPECT_EQ(levelForVolts(scale, 100), 0);
    EXPECT_EQ(levelForVolts(scale, -100), 255);
    EXPECT_EQ(formatLevelVolts(scale, 0.5), "+0.50 V");
    // Zero carries a plus sign as well, so the text keeps its width.
    EXPECT_EQ(formatLevelVolts(scale, 0), "+0.00 V");
    settings.scope.ch1Volt = 0;  // 10 mV/div: steps of 2 mV
    // Steps of 2 mV need a third decimal, so the number of decimals follows the range.
    EXPECT_EQ(formatLevelVolts(*triggerLevelScale(settings), -0.012), "-0.012 V");
    // The external input has no volts; its level stays a position.
    ASSERT_EQ(applySetting(settings, "trigger", "ext"), "");
    EXPECT_FALSE(triggerLevelScale(settings));
}

TEST(ViewerSettings, VoltsAreReadWithOrWithoutTheirUnit) {
    struct Case {
        const char *text;
        std::optional<double> volts;
    };
    // Spaces and a small "v" are accepted, and "mV" scales by a thousandth. A unit without a
    // number and an unknown prefix are refused, and so are "inf" and "nan", which common number
    // parsers would take.
    const Case cases[] = {{"0.2", 0.2},           {"+0.50 V", 0.5},       {"-1.25V", -1.25},
                          {"-150 mV", -0.15},     {" 2 v ", 2},           {"", std::nullopt},
                          {"V", std::nullopt},    {"1 kV", std::nullopt}, {"inf", std::nullopt},
                          {"nan V", std::nullopt}};
    for (const Case &c : cases) {
        const std::optional<double> volts = parseVolts(c.text);
        // Comparing has_value first makes it certain that both sides hold a number when they are
        // dereferenced below.
        ASSERT_EQ(volts.has_value(), c.volts.has_value()) << c.text;
        if (volts) {
            EXPECT_DOUBLE_EQ(*volts, *c.volts) << c.text;
        }
    }
}

TEST(ViewerSettings, RollModeIsTheSlowTimebases) {
    Settings settings;
    // The two constants are the timebases on either side of the border, so a shift by one would
    // show.
    settings.scope.timebase = scope::instrument::kLastFullRecordTimebase;
    EXPECT_FALSE(rollMode(settings));
    settings.scope.timebase = scope::instrument::kFirstSlowTimebase;
    EXPECT_TRUE(rollMode(settings));
}

TEST(ViewerScript, ParsesStepsInOrder) {
    std::vector<Step> steps;
    // The empty step between the two semicolons is skipped, and the space in the file name is
    // kept. A step without "=" has an empty value.
    ASSERT_EQ(parseScript("timebase=12;;autoset;wait=3;shot=a b.png;export-csv=x.csv;quit", steps),
              "");
    const std::vector<std::pair<std::string, std::string>> expected{
        {"timebase", "12"},  {"autoset", ""},         {"wait", "3"},
        {"shot", "a b.png"}, {"export-csv", "x.csv"}, {"quit", ""}};
    ASSERT_EQ(steps.size(), expected.size());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        EXPECT_EQ(steps[i].name, expected[i].first);
        EXPECT_EQ(steps[i].value, expected[i].second);
    }
}

TEST(ViewerScript, RefusesWhatItCannotRun) {
    // Values are checked when the script is read, so timebase=99 fails before any step runs. The
    // others are an unknown step, a wait without a number, a value for a step that takes none, and
    // steps that lack theirs.
    for (const char *script :
         {"timebase=99", "jump", "wait=", "wait=x", "autoset=1", "shot", "ch1-volts"}) {
        // The list already holds a step, which shows that a refused script adds nothing and
        // removes nothing.
        std::vector<Step> steps{{"kept", ""}};
        EXPECT_NE(parseScript(script, steps), "") << script;
        ASSERT_EQ(steps.size(), 1u) << script;
        EXPECT_EQ(steps[0].name, "kept");
    }
}

// Puts a program name in front, as main would receive it. The list is taken by value, so the
// caller's stays as it was.
std::string parse(std::vector<const char *> args, Arguments &arguments) {
    args.insert(args.begin(), "scopeview");
    return parseArguments(static_cast<int>(args.size()), args.data(), arguments);
}

TEST(ViewerArguments, TakesTheDemoOptionsWithoutAutoset) {
    Arguments arguments;
    ASSERT_EQ(parse({"--sim", "--timebase", "12", "--ch1", "square,2000", "--channels", "ch2"},
                    arguments),
              "");
    EXPECT_TRUE(arguments.simulator);
    EXPECT_FALSE(arguments.autoset);
    EXPECT_EQ(arguments.settings.scope.timebase, 12);
    EXPECT_EQ(arguments.settings.scope.ch1.waveform, static_cast<uint32_t>(SCOPESIM_SQUARE));
    EXPECT_EQ(arguments.settings.scope.ch1.frequency, 2000);
    // Naming ch2 alone also switches CH1 off.
    EXPECT_FALSE(arguments.settings.channelOn[0]);
    EXPECT_TRUE(arguments.settings.channelOn[1]);
}

TEST(ViewerArguments, ScreenshotWaitsForItsFramesAfterTheActions) {
    Arguments arguments;
    ASSERT_EQ(
        parse({"--actions", "view=xy", "--screenshot", "out.png", "--frames", "7"}, arguments), "");
    // The options become steps after the actions: view, wait, shot and quit. The 7 frames are thus
    // counted after the change of view, and the viewer ends once the picture is taken.
    ASSERT_EQ(arguments.script.size(), 4u);
    EXPECT_EQ(arguments.script[0].name, "view");
    EXPECT_EQ(arguments.script[1].name, "wait");
    EXPECT_EQ(arguments.script[1].value, "7");
    EXPECT_EQ(arguments.script[2].name, "shot");
    EXPECT_EQ(arguments.script[2].value, "out.png");
    EXPECT_EQ(arguments.script[3].name, "quit");
}

TEST(ViewerArguments, NamesTheOptionItRefuses) {
    // Entry i here belongs to entry i of the names below, so both lists must change together. The
    // last case is a conflict: a timebase given along with autoset is refused under the name of
    // --timebase.
    const std::vector<std::vector<const char *>> refused{
        {"--frames", "0"}, {"--size", "100x100"}, {"--actions", "fly"},
        {"--screenshot"},  {"--bogus"},           {"--autoset", "--timebase", "3"}};
    const char *named[] = {"--frames",     "--size",  "--actions",
                           "--screenshot", "--bogus", "--timebase"};
    for (std::size_t i = 0; i < refused.size(); ++i) {
        Arguments arguments;
        EXPECT_NE(parse(refused[i], arguments).find(named[i]), std::string::npos) << named[i];
    }
}

}  // namespace
}  // namespace viewer
