// scopeview's own help and the demo options it words its own way: nothing in
// them is true of the demo only.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "apps/viewer/viewer_args.h"

namespace viewer {
namespace {

// Returns the help as text by capturing standard output while it is printed.
std::string usage() {
    ::testing::internal::CaptureStdout();
    printUsage("scopeview");
    // Pushes out what stdio still buffers, so that the capture holds the whole text.
    std::fflush(stdout);
    return ::testing::internal::GetCapturedStdout();
}

// Returns the parser's error, empty when the arguments are taken; the program's name goes in as
// argv[0].
std::string parse(std::vector<const char *> args, Arguments &arguments) {
    args.insert(args.begin(), "scopeview");
    return parseArguments(static_cast<int>(args.size()), args.data(), arguments);
}

TEST(ViewerHelp, SaysWhatTheViewerDoes) {
    const std::string text = usage();
    // The demo's wording: autoset its default, the ranges needing
    // --no-autoset, its files.
    for (const char *demoOnly : {"needs --no-autoset", "trigger source (the default)",
                                 "as scope_demo's", "fft.png", "--png-size", "--csv", "--log"}) {
        EXPECT_EQ(text.find(demoOnly), std::string::npos) << demoOnly;
    }
    // These are matched as printed, line breaks included: wrapping the help differently between
    // "while" and "typing" fails the test.
    for (const char *viewer :
         {"start with the settings as given (the viewer's default)",
          "run sdAutoset once the window is up", "existing folder the exports go to", "cursor-t1",
          "not while\ntyping in a field"}) {
        EXPECT_NE(text.find(viewer), std::string::npos) << viewer;
    }
    // Each option once.
    for (const char *option : {"  --autoset", "  --timebase", "  --help"})
        EXPECT_EQ(text.find(option), text.rfind(option)) << option;
}

TEST(ViewerHelp, AutosetAndTheDemosFileOptionsAsTheViewerTakesThem) {
    struct Case {
        std::vector<const char *> args;
        const char *error;  // a part of it; empty: taken
        bool autoset;
    };
    // Of --autoset and --no-autoset the later one holds, and a range is refused only beside
    // --autoset. Where an error is expected, the autoset column is not read.
    const Case cases[] = {
        {{"--autoset"}, "", true},
        {{"--autoset", "--no-autoset"}, "", false},
        {{"--timebase", "3", "--ch1-range", "2"}, "", false},
        {{"--autoset", "--ch2-range", "3"},
         "--ch2-range: --autoset chooses the ranges, the timebase and the trigger source; leave "
         "--autoset out",
         false},
        {{"--csv", "a.csv"}, "--csv is the demo's; in the viewer: export-csv=FILE", false},
        {{"--png-size", "800x600"}, "--png-size is the demo's", false},
        {{"--log"}, "--log is the demo's", false},
    };
    for (const Case &c : cases) {
        // Fresh for each case, so an --autoset taken earlier does not carry over.
        Arguments arguments;
        const std::string error = parse(c.args, arguments);
        SCOPED_TRACE(c.args.front());
        if (*c.error == '\0') {
            EXPECT_EQ(error, "");
            EXPECT_EQ(arguments.autoset, c.autoset);
            // The viewer keeps the request in its own field; the scope options' flag stays false
            // even after --autoset.
            EXPECT_FALSE(arguments.settings.scope.autoset);
        } else {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            // The viewer starts without autoset, so its errors must not advise --no-autoset; the
            // range's error says to leave --autoset out instead.
            EXPECT_EQ(error.find("--no-autoset"), std::string::npos) << error;
        }
    }
}

}  // namespace
}  // namespace viewer
