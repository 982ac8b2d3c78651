// Where the settings come from: the environment first, then the user's
// configuration folder, then the system's (which the tests leave alone).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "usb/settings.h"

namespace scope::test {
namespace {

namespace fs = std::filesystem;
using usb::LoadResult;
using usb::loadSettings;

// The variables the search reads, saved and restored around each test, and
// a scratch folder standing in for HOME and XDG_CONFIG_HOME.
class SettingsSources : public testing::Test {
protected:
    static constexpr const char *kVariables[] = {"SCOPE_USB", "SCOPE_USB_CONFIG", "XDG_CONFIG_HOME",
                                                 "HOME"};

    void SetUp() override {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            const char *value = std::getenv(kVariables[i]);
            saved_[i] = value ? std::optional<std::string>(value) : std::nullopt;
            unsetenv(kVariables[i]);
        }
        folder_ = fs::temp_directory_path() /
                  ("scope_usb_settings_" + std::to_string(::getpid()) + "_" +
                   testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }

    void TearDown() override {
        for (std::size_t i = 0; i < std::size(kVariables); ++i) {
            if (saved_[i])
                setenv(kVariables[i], saved_[i]->c_str(), 1);
            else
                unsetenv(kVariables[i]);
        }
        fs::remove_all(folder_);
    }

    std::string write(const fs::path &relative, const std::string &text) {
        const fs::path path = folder_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
        return path.string();
    }

    fs::path folder_;
    std::optional<std::string> saved_[std::size(kVariables)];
};

TEST_F(SettingsSources, TheFirstSourceThatHasTextWins) {
    const std::string xdg = write("xdg/scope/usb.conf", "ids=f055:0003");
    const std::string home = write("home/.config/scope/usb.conf", "ids=f055:0004");
    const std::string named = write("named.conf", "ids=f055:0002");
    struct Step {
        const char *variable;  // set before the search
        std::string value;
        std::string text;
        std::string source;
    };
    // Each step adds a source ahead of the last one's.
    const Step steps[] = {
        {"HOME", (folder_ / "home").string(), "ids=f055:0004", home},
        {"XDG_CONFIG_HOME", (folder_ / "xdg").string(), "ids=f055:0003", xdg},
        {"SCOPE_USB_CONFIG", named, "ids=f055:0002", named},
        {"SCOPE_USB", "ids=f055:0001", "ids=f055:0001", "SCOPE_USB"},
    };
    for (const Step &step : steps) {
        setenv(step.variable, step.value.c_str(), 1);
        const auto loaded = loadSettings();
        EXPECT_EQ(loaded.result, LoadResult::Found) << step.variable;
        EXPECT_EQ(loaded.found.text, step.text) << step.variable;
        EXPECT_EQ(loaded.found.source, step.source) << step.variable;
    }
}

TEST_F(SettingsSources, EmptyVariablesCountAsUnset) {
    const std::string home = write("home/.config/scope/usb.conf", "linger=1");
    setenv("SCOPE_USB", "", 1);
    setenv("SCOPE_USB_CONFIG", "", 1);
    setenv("XDG_CONFIG_HOME", "", 1);
    setenv("HOME", (folder_ / "home").string().c_str(), 1);
    const auto loaded = loadSettings();
    EXPECT_EQ(loaded.result, LoadResult::Found);
    EXPECT_EQ(loaded.found.source, home);
}

// A missing user file passes the search on; a file the user names that
// cannot be read stops it, so that another configuration is not used instead.
TEST_F(SettingsSources, AnUnreadableNamedFileStopsTheSearch) {
    write("xdg/scope/usb.conf", "ids=f055:0003");
    setenv("XDG_CONFIG_HOME", (folder_ / "xdg").string().c_str(), 1);
    const std::string missing = (folder_ / "missing.conf").string();
    setenv("SCOPE_USB_CONFIG", missing.c_str(), 1);
    const auto loaded = loadSettings();
    EXPECT_EQ(loaded.result, LoadResult::Unreadable);
    EXPECT_EQ(loaded.found.source, missing);
    EXPECT_TRUE(loaded.found.text.empty());
}

TEST_F(SettingsSources, AMissingUserFileFallsThrough) {
    setenv("XDG_CONFIG_HOME", (folder_ / "nothing").string().c_str(), 1);
    const auto loaded = loadSettings();
    // Only /etc/scope/usb.conf is left, which a test machine does not have.
    if (fs::exists("/etc/scope/usb.conf")) GTEST_SKIP() << "this machine has /etc/scope/usb.conf";
    EXPECT_EQ(loaded.result, LoadResult::None);
    EXPECT_TRUE(loaded.found.source.empty());
}

}  // namespace
}  // namespace scope::test
