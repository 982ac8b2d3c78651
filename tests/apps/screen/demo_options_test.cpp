// Every option value the demo cannot honour is refused, naming the option
// and what it allows; in-range values land in the options.
#include "apps/screen/options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "apps/screen/record_summary.h"

namespace {

// Runs the parser the way main would: parseOptions gets an argc and argv whose first entry is the
// program name, so one is put in front of the arguments. The vector is taken by value, so the
// insertion leaves a caller's table untouched. An empty result means that the arguments were
// accepted, otherwise it is the error text. The options are changed in place, so successive calls
// on one object add up.
std::string parse(std::vector<const char *> args, demo::Options &options) {
    args.insert(args.begin(), "scope_demo");
    return demo::parseOptions(static_cast<int>(args.size()), args.data(), options);
}

// A command line and the text its refusal must contain. The test searches for message as a
// substring, so a case may stop after the quoted value and leave the allowed range out.
struct Refused {
    std::vector<const char *> args;
    const char *message;  // part of the error text
};

// Covers three ways to fail: text that is not wholly a number of the right kind ('1000x', '5.0'
// for a range, '0.2 ' with its trailing blank), numbers just past an end (9 where 8 is the last,
// 256 after 255), and an option that is unknown or lacks its value.
TEST(DemoOptions, RefusesValuesOutOfRangeOrMalformed) {
    // Usually one case for an option spells out the allowed range or names, and its other cases
    // check just the option and the offending value. A change to a limit or to a list of names
    // therefore has to be made in the long texts here too.
    const Refused cases[] = {
        {{"--ch1", "sine,nan"}, "--ch1: frequency 'nan' is not a number from 0 to 1e+09 Hz"},
        {{"--ch1", "sine,1000,1e300"},
         "--ch1: amplitude '1e300' is not a number from -1000 to 1000 V"},
        {{"--ch2", "square,5000,0.5,-inf"},
         "--ch2: offset '-inf' is not a number from -1000 to 1000"},
        {{"--ch1", "sine,-1"}, "--ch1: frequency '-1'"},
        {{"--ch1", "sine,2e9"}, "--ch1: frequency '2e9'"},
        {{"--ch1", "sine,1000x"}, "--ch1: frequency '1000x'"},
        {{"--ch1", "sine,"}, "--ch1: frequency ''"},
        {{"--ch1", "sine,1,2,3,4"}, "--ch1: 'sine,1,2,3,4' has more than"},
        {{"--ch1", "sinus"}, "--ch1: unknown waveform 'sinus' (sine, square"},
        {{"--noise", "1e300"}, "--noise: '1e300' is not a number from 0 to 1000 V rms"},
        {{"--noise", "-0.1"}, "--noise: '-0.1'"},
        {{"--noise", "inf"}, "--noise: 'inf'"},
        {{"--noise", "0.2 "}, "--noise: '0.2 '"},
        {{"--ch1-range", "9"}, "--ch1-range: '9' is not a whole number from 0 to 8"},
        {{"--ch2-range", "5.0"}, "--ch2-range: '5.0' is not a whole number from 0 to 8"},
        {{"--ch1-pos", "256"}, "--ch1-pos: '256' is not a whole number from 0 to 255"},
        {{"--timebase", "38"}, "--timebase: '38' is not a whole number from 0 to 37"},
        {{"--timebase", "-1"}, "--timebase: '-1'"},
        {{"--timebase", "1e1"}, "--timebase: '1e1'"},
        {{"--timebase", "99999999999"}, "--timebase: '99999999999'"},
        {{"--position", "101"}, "--position: '101' is not a whole number from 0 to 100"},
        {{"--level", "256"}, "--level: '256' is not a whole number from 0 to 255"},
        {{"--unit", "4"}, "--unit: '4' is not a whole number from 0 to 3"},
        {{"--channels", "all"}, "--channels: 'all' is not one of both, ch1, ch2"},
        {{"--trigger", "ch3"}, "--trigger: 'ch3' is not one of ch1, ch2, ext"},
        {{"--slope", "up"}, "--slope: 'up' is not one of rising, falling"},
        {{"--csv", ""}, "--csv: the path is empty"},
        {{"--out", ""}, "--out: the path is empty"},
        {{"--interp", "cubic"}, "--interp: 'cubic' is not one of step, linear, sinc"},
        {{"--png-size", "0x600"},
         "--png-size: '0x600' is not WIDTHxHEIGHT in pixels from 320x240 to 8000x8000"},
        {{"--png-size", "319x240"}, "--png-size: '319x240'"},
        {{"--png-size", "320x239"}, "--png-size: '320x239'"},
        {{"--png-size", "8001x600"}, "--png-size: '8001x600'"},
        {{"--png-size", "800x8001"}, "--png-size: '800x8001'"},
        {{"--png-size", "800x99999999999"}, "--png-size: '800x99999999999'"},
        {{"--png-size", "-800x600"}, "--png-size: '-800x600'"},
        {{"--png-size", "800X600"}, "--png-size: '800X600'"},
        {{"--png-size", "800x600x2"}, "--png-size: '800x600x2'"},
        {{"--png-size", "800x"}, "--png-size: '800x'"},
        {{"--png-size", "x600"}, "--png-size: 'x600'"},
        {{"--png-size", "800"}, "--png-size: '800'"},
        {{"--png-size", "800.0x600"}, "--png-size: '800.0x600'"},
        {{"--fft-window", "hanning"},
         "--fft-window: 'hanning' is not one of rectangular, hann, hamming, blackman, triangular, "
         "flattop"},
        {{"--timebase"}, "--timebase needs a value"},
        {{"--frobnicate"}, "unknown option '--frobnicate'"},
    };
    for (const Refused &c : cases) {
        // Fresh defaults for each case, so that nothing an earlier command line stored can affect
        // this one.
        demo::Options options = demo::defaultOptions();
        // The streamed part, with its second parse, is evaluated only when the expectation fails.
        // The size check is needed because the last two cases have a single argument and no
        // args[1].
        EXPECT_NE(parse(c.args, options).find(c.message), std::string::npos)
            << c.args[0] << " " << (c.args.size() > 1 ? c.args[1] : "") << " gave '"
            << parse(c.args, options) << "'";
    }
}

// The limits themselves are accepted: each value here is the first or last its option allows, such
// as range 0 for CH1 and 8 for CH2, where the refusal test uses 9.
TEST(DemoOptions, TakesValuesAtTheEndsOfTheirRanges) {
    demo::Options o = demo::defaultOptions();
    // Autoset is on by default and would refuse the ranges, the timebase and the trigger given
    // here, hence --no-autoset. ASSERT stops the test at an error, since the checks below would
    // then tell nothing.
    ASSERT_EQ(parse({"--no-autoset",
                     "--ch1",
                     "square,1e9,-1000,1000",
                     "--ch2",
                     "dc",
                     "--noise",
                     "1000",
                     "--ch1-range",
                     "0",
                     "--ch2-range",
                     "8",
                     "--timebase",
                     "37",
                     "--position",
                     "100",
                     "--level",
                     "0",
                     "--unit",
                     "3",
                     "--channels",
                     "ch2",
                     "--trigger",
                     "ext"},
                    o),
              "");
    // The parts of a signal come in the order waveform, frequency, amplitude, offset. A negative
    // amplitude is allowed, down to -1000 V.
    EXPECT_EQ(o.ch1.waveform, SCOPESIM_SQUARE);
    EXPECT_EQ(o.ch1.frequency, 1e9);
    EXPECT_EQ(o.ch1.amplitude, -1000);
    EXPECT_EQ(o.ch1.offset, 1000);
    EXPECT_EQ(o.ch2.waveform, SCOPESIM_DC);
    EXPECT_EQ(o.ch2.frequency, 5000);  // fields left out keep their value
    // There is one --noise option for both channels, so its value must land in both signals.
    EXPECT_EQ(o.ch1.noise, 1000);
    EXPECT_EQ(o.ch2.noise, 1000);
    EXPECT_EQ(o.ch1Volt, 0u);
    EXPECT_EQ(o.ch2Volt, 8u);
    EXPECT_EQ(o.timebase, 37);
    EXPECT_EQ(o.triggerPosition, 100);
    EXPECT_EQ(o.triggerLevel, 0);
    EXPECT_EQ(o.unit, 3u);
    // The stored numbers are not places in the lists of names: ch2 is second of both, ch1, ch2 but
    // gives mode 1, and ext is third of ch1, ch2, ext but gives source 3.
    EXPECT_EQ(o.channelMode, 1);
    EXPECT_EQ(o.triggerSource, 3);
    // Mode 1 digitises CH2 alone, so channel index 0 is off and index 1 is on.
    EXPECT_FALSE(demo::digitised(o, 0));
    EXPECT_TRUE(demo::digitised(o, 1));
}

// One options object goes through three parses, from the defaults to the smallest picture and then
// to the largest, so each step has to overwrite what the one before it stored.
TEST(DemoOptions, PictureOptions) {
    demo::Options o = demo::defaultOptions();
    EXPECT_EQ(o.pictureSize.width, 800u);
    EXPECT_EQ(o.pictureSize.height, 600u);
    // The modes are numbered step 0, sinc 1, linear 2, which differs from the order step, linear,
    // sinc in the error text.
    EXPECT_EQ(o.interpolation, 1);  // sin(x)/x
    EXPECT_EQ(o.outDir, ".");
    ASSERT_EQ(parse({"--png-size", "320x240", "--interp", "step", "--out", "pics"}, o), "");
    EXPECT_EQ(o.pictureSize.width, 320u);
    EXPECT_EQ(o.pictureSize.height, 240u);
    EXPECT_EQ(o.interpolation, 0);
    EXPECT_EQ(o.outDir, "pics");
    ASSERT_EQ(parse({"--png-size", "8000x8000", "--interp", "linear"}, o), "");
    EXPECT_EQ(o.pictureSize.width, 8000u);
    EXPECT_EQ(o.pictureSize.height, 8000u);
    EXPECT_EQ(o.interpolation, 2);
    // Sinc is also the default. Parsing it after linear has stored 2 shows that the option itself
    // sets 1.
    ASSERT_EQ(parse({"--interp", "sinc"}, o), "");
    EXPECT_EQ(o.interpolation, 1);
}

// Autoset would replace the ranges, the timebase and the trigger source: an
// option that sets one is refused while autoset is on, wherever it stands.
TEST(DemoOptions, AutosetRefusesTheSettingsItChooses) {
    // The last case turns autoset off, sets the timebase and turns autoset on again: the later
    // switch wins, and the timebase given in between is still refused.
    const Refused refused[] = {
        {{"--timebase", "17"},
         "--timebase: autoset chooses the ranges, the timebase and the trigger source; add "
         "--no-autoset"},
        {{"--ch1-range", "3"}, "--ch1-range: autoset chooses"},
        {{"--ch2-range", "3"}, "--ch2-range: autoset chooses"},
        {{"--trigger", "ch2"}, "--trigger: autoset chooses"},
        {{"--no-autoset", "--timebase", "17", "--autoset"}, "--timebase: autoset chooses"},
    };
    for (const Refused &c : refused) {
        demo::Options o = demo::defaultOptions();
        EXPECT_NE(parse(c.args, o).find(c.message), std::string::npos)
            << c.args[0] << " " << c.args[1];
    }
    demo::Options o = demo::defaultOptions();
    EXPECT_TRUE(o.autoset);
    // The settings stand before --no-autoset and are still accepted, so the conflict can only be
    // judged once the whole command line has been read.
    ASSERT_EQ(
        parse({"--timebase", "17", "--ch2-range", "3", "--trigger", "ch2", "--no-autoset"}, o), "");
    EXPECT_FALSE(o.autoset);
    EXPECT_EQ(o.timebase, 17);
    EXPECT_EQ(o.ch2Volt, 3u);
    EXPECT_EQ(o.triggerSource, 1);
    // Back to the defaults, because the parse above left autoset off. Positions, trigger position
    // and coupling are not autoset's to choose, so they go together with it.
    o = demo::defaultOptions();
    ASSERT_EQ(parse({"--autoset", "--ch1-pos", "40", "--position", "10", "--ch1-ac"}, o), "");
    EXPECT_TRUE(o.autoset);
}

// Checks the names in both directions: the option turns a name into its number, and windowName
// turns that number back into the same name.
TEST(DemoOptions, FftWindowsByName) {
    const std::pair<const char *, uint16_t> windows[] = {{"rectangular", 0}, {"hann", 1},
                                                         {"hamming", 2},     {"blackman", 3},
                                                         {"triangular", 4},  {"flattop", 5}};
    EXPECT_EQ(demo::defaultOptions().fftWindow, 1);
    for (const auto &[name, type] : windows) {
        demo::Options o = demo::defaultOptions();
        ASSERT_EQ(parse({"--fft-window", name}, o), "") << name;
        EXPECT_EQ(o.fftWindow, type) << name;
        // Compares the characters, since comparing two C strings with EXPECT_EQ would compare
        // their addresses.
        EXPECT_STREQ(demo::windowName(type), name);
    }
}

// The limit itself counts as aliasing: 500 Hz is exactly half of 1000 S/s, while half of 1000.1 is
// 500.05, just above the signal. Without a known rate the answer is false.
TEST(Aliasing, FromHalfTheSampleRateForPeriodicSignalsOnly) {
    ScopeSimSignal signal;
    scopesimSignalInit(&signal, SCOPESIM_SINE, 500, 1);
    EXPECT_TRUE(demo::aliases(signal, 1000.0));
    EXPECT_FALSE(demo::aliases(signal, 1000.1));
    EXPECT_FALSE(demo::aliases(signal, std::nullopt));
    // The frequency field still holds 500, far above half of 100 S/s, so only the waveform can
    // make the answer false here.
    for (const uint32_t flat : {SCOPESIM_DC, SCOPESIM_NOISE}) {
        signal.waveform = flat;
        EXPECT_FALSE(demo::aliases(signal, 100.0));
    }
}

}  // namespace
