// Setups to and from JSON: the shared fixture reads into the settings it
// describes and writes back the same document, every bad document is refused
// with its key, value and range and changes nothing, and files are replaced
// whole.
#include "apps/screen/setup.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// Checks reading, writing and file handling of setups through demo::setupFromJson, setupToJson,
// saveSetup and loadSetup. These functions return a message, and an empty string means success.
// Most cases start from fixtureSetup(), which reads setup_v1.json out of the SCOPE_SETUP_FIXTURES
// folder. Whole setups are compared through the text that setupToJson gives, so a difference the
// writer leaves out would not show. The cases that touch files work in a folder that SetupFile
// makes before the test and removes after it.
const fs::path kFixtures = SCOPE_SETUP_FIXTURES;

// A file that cannot be opened gives an empty string and no failure here; the trouble then shows
// where the text is parsed.
std::string readText(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Uses EXPECT and not ASSERT because ASSERT returns without a value and so cannot stand in a
// function that returns one. After a failed read the caller still goes on with whatever the setup
// holds.
demo::Setup fixtureSetup() {
    demo::Setup setup;
    const std::string error = demo::setupFromJson(readText(kFixtures / "setup_v1.json"), setup);
    EXPECT_EQ(error, "");
    return setup;
}

TEST(Setup, FixtureReadsIntoEverySetting) {
    const demo::Setup s = fixtureSetup();
    const demo::Options &o = s.scope;
    EXPECT_EQ(s.channelOn, (std::array<bool, 2>{true, false}));
    EXPECT_EQ(o.channelMode, 0);
    EXPECT_EQ(o.ch1Volt, 4u);  // 0.2 V/div
    EXPECT_EQ(o.ch2Volt, 7u);  // 2 V/div
    EXPECT_TRUE(o.ch1Ac);
    EXPECT_FALSE(o.ch2Ac);
    EXPECT_EQ(o.ch1Position, 100);
    EXPECT_EQ(o.ch2Position, 200);
    EXPECT_EQ(o.features.probe, (std::array<uint32_t, 2>{10, 100}));
    EXPECT_EQ(o.timebase, 12);
    EXPECT_TRUE(o.longRecord);
    EXPECT_EQ(o.interpolation, demo::kLinearInterpolation);
    EXPECT_EQ(o.fftWindow, demo::kFlatTopWindow);
    EXPECT_EQ(o.triggerSource, 1);
    EXPECT_EQ(o.slope, 1);
    // Compared as an optional, so a missing level fails here instead of being dereferenced.
    EXPECT_EQ(o.triggerLevel, std::optional<uint16_t>(140));
    EXPECT_EQ(o.triggerPosition, 25);
    EXPECT_EQ(s.sweep, demo::kNormalSweep);
    EXPECT_EQ(o.features.average, 16u);
    EXPECT_EQ(o.features.persistence.mode, demo::PersistenceMode::Decay);
    EXPECT_EQ(o.features.persistence.frames, 20u);
    EXPECT_EQ(o.features.math.operation, demo::MathOperation::Subtract);
    EXPECT_DOUBLE_EQ(o.features.math.perDivision, 0.5);
    EXPECT_DOUBLE_EQ(o.features.math.offset, -0.25);
    EXPECT_FALSE(o.features.references[0]);
    // ASSERT ends the test here, because the next line dereferences the trace.
    ASSERT_TRUE(o.features.references[1]);
    const demo::ReferenceTrace &ref = *o.features.references[1];
    EXPECT_EQ(ref.channel, 0u);
    EXPECT_DOUBLE_EQ(ref.voltsPerDivision, 5.0);
    EXPECT_EQ(ref.position, 90);
    EXPECT_EQ(ref.timebase, 14);
    EXPECT_EQ(ref.values[0], 128);
    EXPECT_EQ(ref.values[31], 188);  // the sine's crest, a quarter of its 125 values in
}

TEST(Setup, WritesTheDocumentItRead) {
    const Json fixture = Json::parse(readText(kFixtures / "setup_v1.json"));
    // Compares parsed values, so key order and white space do not matter.
    EXPECT_EQ(Json::parse(demo::setupToJson(fixtureSetup())), fixture);
}

// One line for a line-based connection: the same document, no newline in it.
TEST(Setup, OneLineLayoutReadsBackTheSame) {
    const std::string line = demo::setupToJson(fixtureSetup(), demo::JsonLayout::OneLine);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    EXPECT_EQ(Json::parse(line), Json::parse(readText(kFixtures / "setup_v1.json")));
}

TEST(Setup, DefaultsSurviveARoundTrip) {
    demo::Setup written;
    written.scope.triggerLevel.reset();
    written.scope.triggerSource = 3;
    // Starts from the fixture, which has a trigger level and a second reference trace. The checks
    // below pass only if reading the defaults clears both, where a fresh setup would hide a reader
    // that merely leaves them alone.
    demo::Setup read = fixtureSetup();
    ASSERT_EQ(demo::setupFromJson(demo::setupToJson(written), read), "");
    EXPECT_EQ(demo::setupToJson(read), demo::setupToJson(written));
    EXPECT_FALSE(read.scope.triggerLevel);
    EXPECT_FALSE(read.scope.features.references[1]);
}

TEST(Setup, KeysLeftOutKeepTheirValues) {
    demo::Setup s = fixtureSetup();
    // Names one key inside "trigger". The level of 140 in the same object must stay, so merging
    // goes key by key and does not replace the object.
    ASSERT_EQ(demo::setupFromJson(R"({"version": 1, "trigger": {"position": 70}})", s), "");
    EXPECT_EQ(s.scope.triggerPosition, 70);
    EXPECT_EQ(s.scope.triggerLevel, std::optional<uint16_t>(140));
    EXPECT_EQ(s.scope.timebase, 12);
}

// Every case of the shared table is refused with its message, and the
// setup it was read over is left exactly as it was.
TEST(Setup, RefusesBadDocumentsAndChangesNothing) {
    const Json fixture = Json::parse(readText(kFixtures / "setup_v1.json"));
    const Json table = Json::parse(readText(kFixtures / "setup_rejections.json"));
    demo::Setup before;
    // These differ from the fixture's timebase 12 and average 16, so a refused document that was
    // applied in part would show in the comparison.
    before.scope.timebase = 3;
    before.scope.features.average = 4;
    const std::string unchanged = demo::setupToJson(before);
    for (const Json &c : table.at("cases")) {
        SCOPED_TRACE(c.at("name").get<std::string>());
        std::string text;
        // A case gives either a raw "text", which need not be valid JSON, or one edit of the good
        // fixture: a key to "remove", or a "value" to put at a "pointer".
        if (c.contains("text")) {
            text = c.at("text").get<std::string>();
        } else {
            Json document = fixture;
            if (c.contains("remove")) {
                const Json::json_pointer at(c.at("remove").get<std::string>());
                // A key is erased through its parent: "/trigger/level" splits into the object
                // "/trigger" and the key "level".
                document.at(at.parent_pointer()).erase(at.back());
            } else {
                // The [] operator creates a key that is not there yet, so a case can add keys as
                // well as change them.
                document[Json::json_pointer(c.at("pointer").get<std::string>())] = c.at("value");
            }
            text = document.dump();
        }
        demo::Setup s = before;
        const std::string error = demo::setupFromJson(text, s);
        // rfind from position 0 tests for a prefix; the table may give just the start of a
        // message.
        EXPECT_EQ(error.rfind(c.at("error").get<std::string>(), 0), 0u) << error;
        EXPECT_EQ(demo::setupToJson(s), unchanged);
    }
}

class SetupFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep tests that run at the same time out of each other's
        // folders.
        folder_ = fs::temp_directory_path() /
                  ("scope_setup_" + std::to_string(getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run with the same process id may have left.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path folder_;
};

TEST_F(SetupFile, SavesAndLoads) {
    const fs::path file = folder_ / "bench.json";
    ASSERT_EQ(demo::saveSetup(file, fixtureSetup()), "");
    EXPECT_FALSE(fs::exists(folder_ / "bench.json.partial"));
    demo::Setup loaded;
    ASSERT_EQ(demo::loadSetup(file, loaded), "");
    EXPECT_EQ(demo::setupToJson(loaded), demo::setupToJson(fixtureSetup()));
}

TEST_F(SetupFile, ErrorsNameTheFileAndKeepTheOldOne) {
    demo::Setup s;
    const fs::path missing = folder_ / "none.json";
    EXPECT_EQ(demo::loadSetup(missing, s), missing.string() + ": cannot be read");

    const fs::path foreign = folder_ / "foreign.json";
    // The temporary stream closes at the end of the statement, so the text is on disk before
    // loadSetup reads it.
    std::ofstream(foreign) << R"({"name": "not ours"})";
    EXPECT_EQ(demo::loadSetup(foreign, s).rfind(foreign.string() + ": version: missing", 0), 0u);

    // A save into a folder that is not there fails, and one over a folder
    // (which cannot be renamed over) leaves it and no partial file behind.
    EXPECT_NE(demo::saveSetup(folder_ / "no" / "such.json", s), "");
    fs::create_directory(folder_ / "taken.json");
    EXPECT_EQ(demo::saveSetup(folder_ / "taken.json", s),
              (folder_ / "taken.json").string() + ": cannot be written");
    EXPECT_TRUE(fs::is_directory(folder_ / "taken.json"));
    EXPECT_FALSE(fs::exists(folder_ / "taken.json.partial"));
}

}  // namespace
