// The viewer's setups: where the last one is kept, what a run starts from
// (--setup, the last setup, the options over them), what a scripted run
// leaves alone, and the settings of the screen's features.
#include "apps/viewer/viewer_setup_store.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/viewer/viewer_args.h"

namespace {

namespace fs = std::filesystem;
using viewer::Arguments;

// A config home counts here only as an absolute path: unset, empty and relative values fall back
// to .config under home. With the config home unset and home unset or empty, there is no place for
// a setup, hence nullopt.
TEST(ViewerSetupStore, LastSetupLivesUnderTheConfigHome) {
    const struct {
        const char *xdg;
        const char *home;
        std::optional<fs::path> file;
    } cases[] = {
        {"/cfg", "/home/u", fs::path("/cfg/scope/viewer-setup.json")},
        {nullptr, "/home/u", fs::path("/home/u/.config/scope/viewer-setup.json")},
        {"", "/home/u", fs::path("/home/u/.config/scope/viewer-setup.json")},
        {"relative/cfg", "/home/u", fs::path("/home/u/.config/scope/viewer-setup.json")},
        {nullptr, nullptr, std::nullopt},
        {nullptr, "", std::nullopt},
    };
    for (const auto &c : cases) {
        // Streaming a null char pointer is undefined, so an unset variable is printed as text.
        EXPECT_EQ(viewer::lastSetupFile(c.xdg, c.home), c.file)
            << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
    }
}

// Gives each test a folder of its own, named by process id and test name, so that runs side by
// side do not read each other's last setup.
class ViewerSetupRun : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() /
                  ("scope_viewer_setup_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an aborted run with the same process id may have left; a folder that is not
        // there is no error. Nothing is created here, so at the start of a test last_ and its
        // parents do not exist.
        fs::remove_all(folder_);
        last_ = folder_ / "config" / "scope" / "viewer-setup.json";
    }
    void TearDown() override { fs::remove_all(folder_); }

    // A run's arguments with the last setup kept at last_.
    std::string parse(std::vector<const char *> args, Arguments &a) {
        // The program's name fills argv[0]. The list is a copy, so the caller's stays as it was.
        args.insert(args.begin(), "scopeview");
        // Must be set before parsing: the parser reads the setup from this path, and resets it for
        // a scripted run.
        a.lastSetup = last_;
        return viewer::parseArguments(static_cast<int>(args.size()), args.data(), a);
    }
    // Settings that differ from the defaults in what a setup holds.
    static viewer::Settings changedSettings() {
        viewer::Settings s;
        s.scope.timebase = 11;
        s.scope.ch1Volt = 7;
        s.scope.features.probe = {10, 1};
        s.scope.features.average = 8;
        s.sweep = viewer::Sweep::Normal;
        s.channelOn = {true, false};
        // One channel, in agreement with channelOn, where only the first is on.
        s.scope.channelMode = 0;
        return s;
    }

    fs::path folder_;
    fs::path last_;
};

TEST_F(ViewerSetupRun, ExitSavesWhatTheNextRunRestoresUnderItsOptions) {
    Arguments first;
    // No file exists yet at last_, and a first run takes that as no error.
    ASSERT_EQ(parse({}, first), "");
    ASSERT_EQ(viewer::storeLastSetup(first, changedSettings()), "");  // makes the folders
    ASSERT_TRUE(fs::exists(last_));

    Arguments next;
    ASSERT_EQ(parse({"--timebase", "3"}, next), "");
    EXPECT_EQ(next.notice, "");
    EXPECT_EQ(next.settings.scope.timebase, 3);  // the option over the setup
    EXPECT_EQ(next.settings.scope.ch1Volt, 7u);
    EXPECT_EQ(next.settings.scope.features.probe[0], 10u);
    EXPECT_EQ(next.settings.scope.features.average, 8u);
    EXPECT_EQ(next.settings.sweep, viewer::Sweep::Normal);
    // The extra parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ(next.settings.channelOn, (std::array<bool, 2>{true, false}));

    // The stored setup has {true, false}; the option replaces the pair rather than adding to it,
    // so CH1 goes off.
    Arguments other;  // --channels changes the setup's channels
    ASSERT_EQ(parse({"--channels", "ch2"}, other), "");
    EXPECT_EQ(other.settings.channelOn, (std::array<bool, 2>{false, true}));
}

TEST_F(ViewerSetupRun, ScriptedRunsNeitherRestoreNorSave) {
    // A setup with timebase 11 lies ready to be restored, so finding the default timebase after
    // parsing shows that it was passed over.
    ASSERT_EQ(viewer::saveSetupOf(last_, changedSettings()), "");
    const std::vector<std::vector<const char *>> scripted = {
        {"--frames", "2"}, {"--screenshot", "shot.png"}, {"--actions", "wait=1;quit"}};
    for (const auto &args : scripted) {
        Arguments a;
        ASSERT_EQ(parse(args, a), "") << args[0];
        EXPECT_EQ(a.settings.scope.timebase, viewer::Settings().scope.timebase) << args[0];
        // Parsing drops the path set by the helper, which also keeps the exit from saving.
        EXPECT_FALSE(a.lastSetup) << args[0];
        // Storing without a path still returns the empty string, so a scripted run ends without an
        // error.
        EXPECT_EQ(viewer::storeLastSetup(a, changedSettings()), "");
    }
}

TEST_F(ViewerSetupRun, SetupFileWinsAndBadFilesAreSaid) {
    // An ofstream creates no folders, so the parents must exist before the file is written.
    fs::create_directories(last_.parent_path());
    // The temporary stream closes at the end of the statement, so the text is on disk before it is
    // parsed.
    std::ofstream(last_) << R"({"version": 1, "timebase": 99})";
    Arguments restored;
    ASSERT_EQ(parse({}, restored), "");
    // A bad last setup only leaves a notice: parsing succeeds and the run starts from the default
    // timebase. A bad file named with --setup, further down, is an error instead.
    EXPECT_EQ(restored.notice, "the last setup was not restored: " + last_.string() +
                                   ": timebase: 99 is not a whole number from 0 to 37");
    EXPECT_EQ(restored.settings.scope.timebase, viewer::Settings().scope.timebase);

    const fs::path given = folder_ / "bench.json";
    ASSERT_EQ(viewer::saveSetupOf(given, changedSettings()), "");
    Arguments a;
    ASSERT_EQ(parse({"--setup", given.c_str()}, a), "");
    // The file with timebase 99 is still at last_; no notice about it appears once --setup names
    // another.
    EXPECT_EQ(a.notice, "");
    EXPECT_EQ(a.settings.scope.timebase, 11);

    const fs::path foreign = folder_ / "foreign.json";
    std::ofstream(foreign) << "<xml/>";
    Arguments refused;
    EXPECT_EQ(parse({"--setup", foreign.c_str()}, refused),
              "--setup: " + foreign.string() + ": not a JSON document (at byte 1)");
    Arguments missing;
    EXPECT_EQ(parse({"--setup"}, missing), "--setup needs a FILE");
}

TEST(ViewerFeatureSettings, SetAndReadThroughTheirNames) {
    // One Settings serves all the cases, so their order matters: the refused ones at the end meet
    // the values set by the earlier ones.
    viewer::Settings s;
    const struct {
        const char *name;
        const char *value;
        const char *error;  // empty: taken, and read back as given
    } cases[] = {
        {"ch1-probe", "10", ""},
        {"ch2-probe", "100", ""},
        {"average", "64", ""},
        {"persistence", "inf", ""},
        {"persistence", "12", ""},
        {"persistence", "off", ""},
        {"math", "mul", ""},
        {"math-scale", "0.25", ""},
        {"ch1-probe", "5", "ch1-probe: '5' is not one of 1, 10, 100"},
        {"average", "257", "average: '257' is not a capture count from 1 (off) to 256"},
        {"persistence", "1", "persistence: '1' is not off, inf or a frame count from 2 to 1000"},
        {"math", "div", "math: 'div' is not one of off, add, sub, mul"},
    };
    for (const auto &c : cases) {
        // Read before the call, to show that a refusal changes nothing: ch1-probe is 10 when '5'
        // is refused, and must still read "10" afterwards.
        const std::string before = viewer::settingValue(s, c.name);
        EXPECT_EQ(viewer::applySetting(s, c.name, c.value), c.error) << c.name << "=" << c.value;
        EXPECT_EQ(viewer::settingValue(s, c.name), *c.error ? before : std::string(c.value));
    }
}

}  // namespace
