// The test report frame on a recording surface: the exact order of every
// operation, the positions as thousandths of the page, fonts deleted while
// selected and the entry font back at the end, with nothing left alive.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "scope/scopelink.h"
#include "scopelink/report/report_page.h"
#include "tests/kit/recording_surface.h"

namespace scope::test {
namespace {

using Log = std::vector<std::string>;

// Draws the report page on a surface that records operations as text lines, then compares those
// lines with expected strings. One test pins the full sequence for a 1000 by 1000 page, where a
// thousandth is one unit and the literals read directly as the layout. Another scales a
// printer-sized page, and a parameterised suite checks truncation and the int32 limits on the
// first border, the title and the first ruled line. The surface numbers fonts, regions and brushes
// from one running counter, so an added or dropped object renames those that follow it.
constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

TEST(ReportPage, ThousandUnitPageDrawsTheWholeFrameInOrder) {
    RecordingSurface surface;  // "TEST REPORT" measures 110
    // The call returns what its last select replaced. font7 is deleted before the ruled lines but
    // stays selected until font0 goes back, so the result names an object that is already gone.
    const drawing::Object replaced = report::drawReportPage(surface, 1000, 1000);

    // The title starts at half the page less half its measured width: 500 - 55 = 445.
    const Log expected{
        "rectangle 10 30 990 990",
        "rectangle 15 35 985 985",
        "rectangle 16 36 984 984",
        "rectangle 17 37 983 983",
        "createFont 50 Arial Bold Italic -> font1",
        "select font1 -> font0",
        "textExtent TEST REPORT -> 110 50",
        "textOut 445 50 TEST REPORT",
        "delete font1",
        "createFont 25 Arial Bold Italic -> font2",
        "select font2 -> font1",
        "textOut 700 100 VELMAR-88 PX",
        "textOut 100 710 CH1 :",
        "textOut 480 710 CH2 :",
        "delete font2",
        "createPolygonRegion 190 713, 190 730, 300 730, 300 713 -> region3",
        "createSolidBrush 000000 -> brush4",
        "fillRegion region3 brush4",
        "delete region3",
        "delete brush4",
        "createPolygonRegion 570 713, 570 730, 680 730, 680 713 -> region5",
        "createSolidBrush ff00ff -> brush6",
        "fillRegion region5 brush6",
        "delete region5",
        "delete brush6",
        "createFont 25 Times New Roman Bold Italic -> font7",
        "select font7 -> font2",
        "textOut 50 830 Note  :",
        "delete font7",
        "moveTo 160 850",
        "lineTo 950 850",
        "moveTo 50 890",
        "lineTo 950 890",
        "moveTo 50 930",
        "lineTo 950 930",
        "moveTo 50 970",
        "lineTo 950 970",
        "select font0 -> font7",
    };
    EXPECT_EQ(surface.log(), expected);
    EXPECT_EQ(surface.nameOf(replaced), "font7");
    EXPECT_EQ(surface.selectedFont(), "font0");
    EXPECT_EQ(surface.selectedPen(), "pen0");
    EXPECT_TRUE(surface.liveObjects().empty());
}

TEST(ReportPage, PrinterPageScalesFontsAndCentresTheMeasuredTitle) {
    RecordingSurface surface;
    surface.setTextWidth("TEST REPORT", 700);
    report::drawReportPage(surface, 4800, 6600);

    // Heights follow the page height of 6600, not the width: 6600 x 50 / 1000 = 330 and 6600 x 25
    // / 1000 = 165. The last font is number 7 because two regions and two brushes take 3 to 6.
    const Log fonts{
        "createFont 330 Arial Bold Italic -> font1",
        "createFont 165 Arial Bold Italic -> font2",
        "createFont 165 Times New Roman Bold Italic -> font7",
    };
    EXPECT_EQ(operations(surface.log(), {"createFont"}), fonts);
    const Log texts{
        "textOut 2050 330 TEST REPORT",  // 2400 - 350
        "textOut 3360 660 VELMAR-88 PX", "textOut 480 4686 CH1 :",
        "textOut 2304 4686 CH2 :",       "textOut 240 5478 Note  :",
    };
    EXPECT_EQ(operations(surface.log(), {"textOut"}), texts);
    EXPECT_EQ(surface.selectedFont(), "font0");
    EXPECT_TRUE(surface.liveObjects().empty());
}

// Positions are truncated thousandths; right and bottom edges are the page
// size less the truncated inset (not the truncated 990th), and a measured
// width of any size centres the title without wrapping. Sizes of either sign
// and 0 are drawn as the same arithmetic gives them.
struct PageCase {
    // Becomes the suffix of the test name, so it must be unique and hold nothing but letters,
    // digits or underscores.
    const char *name;
    int32_t width;
    int32_t height;
    int32_t titleWidth;
    const char *outerBorder;
    const char *title;
    const char *firstRuledLine;
};

class ReportPageSizes : public testing::TestWithParam<PageCase> {};

TEST_P(ReportPageSizes, PositionsFollowThePageArithmetic) {
    const PageCase &page = GetParam();
    RecordingSurface surface;
    surface.setTextWidth("TEST REPORT", page.titleWidth);
    report::drawReportPage(surface, page.width, page.height);

    const Log &log = surface.log();
    // Stops here on an empty log, because front() below needs at least one entry.
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), page.outerBorder);
    EXPECT_EQ(operations(log, {"textOut"}).front(), page.title);
    EXPECT_EQ(operations(log, {"moveTo", "lineTo"}).front(), page.firstRuledLine);
    // The same 38 operations as in the full listing above, so no size, not even 0 or a negative
    // one, makes a step drop out.
    EXPECT_EQ(log.size(), 38u);
    EXPECT_TRUE(surface.liveObjects().empty());
}

// Page width and title width are halved separately, each truncated towards zero: 999 / 2 - 111 / 2
// = 499 - 55 = 444. In the largest case 1073741823 - (-1073741824) = 2147483647 just fits an
// int32_t.
const PageCase kPageCases[] = {
    // 10 x 0.999 = 9.99 -> 9, so the right edge is 999 - 9 = 990 where
    // trunc(990 x 0.999) would be 989.
    {"odd", 999, 1001, 111, "rectangle 9 30 990 991", "textOut 444 50 TEST REPORT",
     "moveTo 159 850"},
    {"empty", 0, 0, 110, "rectangle 0 0 0 0", "textOut -55 0 TEST REPORT", "moveTo 0 0"},
    {"negative", -1000, -1000, 110, "rectangle -10 -30 -990 -990", "textOut -555 -50 TEST REPORT",
     "moveTo -160 -850"},
    {"largest", kMax, kMax, kMin, "rectangle 21474836 64424509 2126008811 2126008811",
     "textOut 2147483647 107374182 TEST REPORT", "moveTo 343597383 1825361099"},
    {"smallest", kMin, kMin, kMax, "rectangle -21474836 -64424509 -2126008812 -2126008812",
     "textOut -2147483647 -107374182 TEST REPORT", "moveTo -343597383 -1825361100"},
};

INSTANTIATE_TEST_SUITE_P(, ReportPageSizes, testing::ValuesIn(kPageCases),
                         [](const testing::TestParamInfo<PageCase> &page) {
                             return std::string(page.param.name);
                         });

TEST(ReportPageExport, NullContextDrawsNothingAndGivesOne) {
    // The size is an ordinary one, so the result of 1 comes from the null context.
    EXPECT_EQ(PageGDICalls(nullptr, 1000, 1000), reinterpret_cast<void *>(1));
}

}  // namespace
}  // namespace scope::test
