// The graticule: division lines, centre ticks and the pens around them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scope/scopekit.h"
#include "scopekit/display/grid.h"
#include "tests/scopekit/display/display_support.h"

namespace scope::test {
namespace {

std::string segment(int x1, int y1, int x2, int y2) {
    return std::to_string(x1) + " " + std::to_string(y1) + " -> " + std::to_string(x2) + " " +
           std::to_string(y2);
}

std::vector<std::string> gridOf(const PanelGeometry &geometry, RecordingSurface &surface) {
    display::drawGrid(surface, geometry);
    return segments(surface.log());
}

TEST(Grid, ExampleScreenDrawsEveryLineAndTick) {
    RecordingSurface surface;
    std::vector<std::string> expected;
    for (int i = 0; i <= 8; ++i) expected.push_back(segment(10, 10 + 50 * i, 510, 10 + 50 * i));
    for (int j = 0; j <= 10; ++j) expected.push_back(segment(10 + 50 * j, 10, 10 + 50 * j, 410));
    for (int k = 0; k < 40; ++k) expected.push_back(segment(255, 10 + 10 * k, 265, 10 + 10 * k));
    for (int k = 0; k < 50; ++k) expected.push_back(segment(10 + 10 * k, 205, 10 + 10 * k, 215));
    EXPECT_EQ(gridOf(kExamplePanel, surface), expected);
}

// Pens: dotted for the division lines, solid for the ticks, each selected
// for its part only and deleted after the previous pen is back.
TEST(Grid, PensAreRestoredBeforeTheyAreDeleted) {
    RecordingSurface surface;
    display::drawGrid(surface, kExamplePanel);
    const std::vector<std::string> expected{"createPen dot 1 646464 -> pen1",
                                            "select pen1 -> pen0",
                                            "select pen0 -> pen1",
                                            "delete pen1",
                                            "createPen solid 1 646464 -> pen2",
                                            "select pen2 -> pen0",
                                            "select pen0 -> pen2",
                                            "delete pen2"};
    EXPECT_EQ(penOperations(surface.log()), expected);
    const auto &log = surface.log();
    EXPECT_EQ(log[2], "moveTo 10 10") << "the dotted lines follow the dotted pen's selection";
    EXPECT_EQ(log[2 + 40], "select pen0 -> pen1");
    EXPECT_EQ(log[2 + 40 + 4], "moveTo 255 10") << "the ticks follow the solid pen's selection";
    EXPECT_EQ(log.size(), 2 + 40 + 4 + 180 + 2u);
    EXPECT_EQ(surface.selectedPen(), "pen0");
    EXPECT_TRUE(surface.liveObjects().empty());
}

// 507 x 403: a division is 50.7 across and 50.375 down, and each position is
// truncated on its own, not stepped by a truncated division.
TEST(Grid, UnevenDivisionsTruncateEachPosition) {
    RecordingSurface surface;
    const auto drawn = gridOf({527, 423, 10, 10, 10, 10}, surface);
    ASSERT_EQ(drawn.size(), 9 + 11 + 40 + 50u);

    const std::vector<int> rows{10, 60, 110, 161, 211, 261, 312, 362, 413};
    const std::vector<int> columns{10, 60, 111, 162, 212, 263, 314, 364, 415, 466, 517};
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(drawn[i], segment(10, rows[i], 517, rows[i]));
    for (std::size_t j = 0; j < columns.size(); ++j)
        EXPECT_EQ(drawn[9 + j], segment(columns[j], 10, columns[j], 413));

    // Centres (527 / 2 and 423 / 2, truncated), half lengths trunc(5.07) and
    // trunc(5.0375); tick 14 down at trunc(10 + 141.05), tick 8 across at
    // trunc(10 + 81.12).
    EXPECT_EQ(drawn[20], segment(258, 10, 268, 10));
    EXPECT_EQ(drawn[20 + 14], segment(258, 151, 268, 151));
    EXPECT_EQ(drawn[20 + 39], segment(258, 402, 268, 402));
    EXPECT_EQ(drawn[60 + 8], segment(91, 206, 91, 216));
    EXPECT_EQ(drawn[60 + 49], segment(506, 206, 506, 216));
}

TEST(Grid, ExportReturnsOneWithoutAContextOrGeometry) {
    int notAContext = 0;
    EXPECT_EQ(sdMainPanelDrawGrid(nullptr, &kExamplePanel), 1);
    EXPECT_EQ(sdMainPanelDrawGrid(&notAContext, nullptr), 1);
    EXPECT_EQ(notAContext, 0);
}

}  // namespace
}  // namespace scope::test
