// Fonts and text drawn by the cairo backend: face matching, cell heights,
// placement by the cell's top-left corner, and deleting a selected font.
#include <gtest/gtest.h>

#include "common/drawing/ansi_text.h"
#include "common/drawing/font_match.h"
#include "tests/drawing/canvas.h"

namespace scope::test {
namespace {

using drawing::DrawingSurface;

constexpr const char *kArial = "Arial Bold Italic";
constexpr const char *kTimes = "Times New Roman Bold Italic";

// A skip in SetUp also keeps the test body from running, so the tests of this fixture can rely on
// a bold italic font. The tests of face names and of code page conversion need no font and stay
// outside it.
class CairoText : public ::testing::Test {
protected:
    void SetUp() override {
        if (!haveBoldItalicFont()) GTEST_SKIP() << "fontconfig finds no bold italic font";
    }
};

TEST(FaceNames, BoldAndItalicAreTakenOutOfTheFamily) {
    struct Case {
        const char *face;
        const char *family;
        bool bold, italic;
    };
    // Style words are recognised in either case and surrounding or repeated spaces drop out, while
    // the family keeps its own spelling: "  arial   BOLD " gives "arial" in bold. A face made only
    // of style words leaves the family empty.
    const Case cases[] = {
        {"Arial Bold Italic", "Arial", true, true},
        {"Times New Roman Bold Italic", "Times New Roman", true, true},
        {"  arial   BOLD ", "arial", true, false},
        {"Courier New Italic", "Courier New", false, true},
        {"Italic", "", false, true},
        {"", "", false, false},
    };
    for (const auto &c : cases) {
        const drawing::FaceRequest request = drawing::parseFaceName(c.face);
        EXPECT_EQ(request.family, c.family) << c.face;
        EXPECT_EQ(request.bold, c.bold) << c.face;
        EXPECT_EQ(request.italic, c.italic) << c.face;
    }
}

TEST_F(CairoText, WindowsFacesMatchTheirLiberationFaces) {
    struct Case {
        const char *face;
        const char *family;
    };
    for (const Case &c : {Case{kArial, "Liberation Sans"}, Case{kTimes, "Liberation Serif"}}) {
        // The match reports the face that was found, not the one asked for, so a request for Arial
        // comes back under a Liberation name.
        const drawing::MatchedFace matched = drawing::matchFace(drawing::parseFaceName(c.face));
        EXPECT_EQ(matched.family, c.family) << c.face;
        EXPECT_EQ(matched.style, "Bold Italic") << c.face;
        // Cairo can hand out a font face that is in an error state, so the status is checked as
        // well as the names.
        EXPECT_EQ(cairo_font_face_status(matched.face.get()), CAIRO_STATUS_SUCCESS);
    }
}

TEST_F(CairoText, UnknownFacesFallBackToABoldItalicFace) {
    const drawing::MatchedFace matched =
        drawing::matchFace(drawing::parseFaceName("No Such Face Bold Italic"));
    // Which family comes back depends on the fonts installed, so the test asks only for some
    // family with Bold in its style.
    EXPECT_FALSE(matched.family.empty());
    EXPECT_NE(matched.style.find("Bold"), std::string::npos) << matched.style;
    EXPECT_EQ(cairo_font_face_status(matched.face.get()), CAIRO_STATUS_SUCCESS);
}

// What one call measured and what it drew. The ink box means something only when inked is true.
struct Placed {
    drawing::Extent extent;
    bool inked;
    Box ink;
};

// Draws the text at (x, y) in a new font of that height and face.
Placed placeText(Canvas &canvas, int x, int y, int height, const char *face,
                 std::string_view text = "CH1 :") {
    Placed placed{};
    canvas.draw([&](DrawingSurface &surface) {
        const drawing::Object font = surface.createFont(height, face);
        const drawing::Object previous = surface.select(font);
        // Measuring and drawing both use the selected font, so the extent is taken between the two
        // selects and belongs to the text drawn next.
        placed.extent = surface.textExtent(text);
        surface.textOut(x, y, text);
        // The earlier font returns before the new one is deleted, so the helper can be called
        // again on the same canvas.
        surface.select(previous);
        surface.deleteObject(font);
    });
    placed.inked = canvas.inkBox(placed.ink);
    return placed;
}

TEST_F(CairoText, StandsInItsCellFromTheTopLeftCorner) {
    for (const char *face : {kArial, kTimes}) {
        for (const char *text : {"CH1 :", "CH2 :"}) {
            for (const int height : {16, 25, 50, 83}) {
                const int x = 20, y = 10;
                // The canvas grows with the text: at height 83 it is 455 by 113 pixels, which
                // leaves 20 rows below the cell. Ink that ran out of the cell at the bottom would
                // therefore still be seen.
                Canvas canvas(height * 5 + 40, height + 30);
                const Placed placed = placeText(canvas, x, y, height, face, text);
                const std::string name =
                    std::string(face) + " " + std::to_string(height) + " " + text;
                // Without ink the box holds no position to compare, so the test stops here.
                ASSERT_TRUE(placed.inked) << name;
                // Scaling a face to a cell height involves rounding, and one pixel either way is
                // accepted.
                EXPECT_NEAR(placed.extent.height, height, 1) << name;
                // The ink lies within the cell [x, x + width) x [y, y + height) ...
                EXPECT_GE(placed.ink.left, x) << name;
                EXPECT_GE(placed.ink.top, y) << name;
                EXPECT_LT(placed.ink.right, x + placed.extent.width) << name;
                EXPECT_LT(placed.ink.bottom, y + placed.extent.height) << name;
                // ... and fills most of it: capitals from about the cap height
                // down to the baseline, the last character near the advance.
                EXPECT_LE(placed.ink.top, y + height / 4 + 1) << name;
                // At height 50 the cell starts at y = 10, so the ink must begin no lower than 10 +
                // 12 + 1 = 23 and reach down to at least 10 + 33 = 43. Text placed by its baseline
                // instead of its cell would fail these bounds.
                EXPECT_GE(placed.ink.bottom, y + height * 2 / 3) << name;
                EXPECT_LE(placed.ink.left, x + height / 8 + 1) << name;
                EXPECT_GE(placed.ink.right, x + placed.extent.width * 4 / 5) << name;
            }
        }
    }
}

TEST_F(CairoText, ItalicOverhangsStayNearTheCell) {
    // Italic glyphs reach a little past their advances, in GDI as here (its
    // extents are advances too): the top of the last T of "TEST REPORT" to
    // the right, the foot of the serif N of "Note" to the left.
    for (const char *face : {kArial, kTimes}) {
        for (const char *text : {"TEST REPORT", "Note  :"}) {
            const int x = 20, y = 10, height = 50;
            Canvas canvas(400, 80);
            const Placed placed = placeText(canvas, x, y, height, face, text);
            const std::string name = std::string(face) + " " + text;
            ASSERT_TRUE(placed.inked) << name;
            EXPECT_GE(placed.ink.top, y) << name;
            EXPECT_LT(placed.ink.bottom, y + height) << name;
            // With a height of 50 the allowance is 50 / 16 = 3 pixels on the left and 50 / 8 = 6
            // on the right. Upwards and downwards there is none, so the ink must keep to the rows
            // of the cell.
            EXPECT_GE(placed.ink.left, x - height / 16) << name;
            EXPECT_LE(placed.ink.left, x + height / 8) << name;
            EXPECT_LT(placed.ink.right, x + placed.extent.width + height / 8) << name;
            EXPECT_GE(placed.ink.right, x + placed.extent.width * 4 / 5) << name;
        }
    }
}

TEST_F(CairoText, IsDrawnInTheSourceColourWithoutABox) {
    Canvas canvas(400, 80);
    setSource(canvas.context(), kBlue);
    const Placed placed = placeText(canvas, 10, 10, 50, kArial, "TEST REPORT");
    ASSERT_TRUE(placed.inked);
    // Edge pixels are blends of text and page, so only pixels wholly covered by a stroke have the
    // exact source colour.
    EXPECT_GT(canvas.pixelsOf(kBlue).size(), 100u);  // whole pixels inside the strokes
    EXPECT_EQ(canvas.at(10, 10), kWhite);            // above the T's bar
    // This is the bottom right pixel of the cell. Together with the top left one it shows that the
    // cell's background is not painted.
    EXPECT_EQ(canvas.at(10 + placed.extent.width - 1, 10 + placed.extent.height - 1), kWhite);
    for (const Pixel &p : canvas.marked()) {
        // Red is the low byte, green the next and blue the third. Blue text over white keeps blue
        // at 255 and lowers red and green equally, so a pixel about half covered is near (128,
        // 128, 255). Smoothing each colour on its own would make red and green differ.
        const drawing::Colour colour = canvas.at(p.x, p.y);
        // Blended with the white page only: red and green fall together.
        ASSERT_EQ(colour & 0xFF, colour >> 8 & 0xFF) << p.x << "," << p.y;
        ASSERT_EQ(colour >> 16, 0xFFu) << p.x << "," << p.y;
    }
}

TEST_F(CairoText, WidthsAreWholePixelAdvancesThatAddUp) {
    Canvas canvas(10, 10);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object font = surface.createFont(25, kArial);
        const drawing::Object previous = surface.select(font);
        const drawing::Extent a = surface.textExtent("CH1");
        const drawing::Extent b = surface.textExtent(" :");
        EXPECT_GT(a.width, 0);
        // The sum holds exactly only when each advance is a whole number and no pair of characters
        // is moved closer. Widths of 13.4 and 5.4 rounded apart would give 13 + 5 = 18, but
        // rounded together 19.
        EXPECT_EQ(surface.textExtent("CH1 :").width, a.width + b.width);
        EXPECT_EQ(surface.textExtent("").width, 0);
        // Empty text still has the full cell height, since the height comes from the font and not
        // from the characters.
        EXPECT_EQ(surface.textExtent("").height, a.height);
        surface.select(previous);
        surface.deleteObject(font);
    });
}

TEST_F(CairoText, DeletingTheSelectedFontLeavesItsTextAndItsUse) {
    // The same picture is drawn twice, and the flag changes only the moment at which the title
    // font is deleted.
    const auto drawTitle = [](Canvas &canvas, bool deleteWhileSelected) {
        canvas.draw([&](DrawingSurface &surface) {
            const drawing::Object title = surface.createFont(50, kArial);
            const drawing::Object entryFont = surface.select(title);
            surface.textOut(10, 5, "TEST");
            if (deleteWhileSelected) surface.deleteObject(title);
            surface.textOut(10, 60, "TEST");  // still the selected font
            const drawing::Object caption = surface.createFont(25, kTimes);
            surface.select(caption);
            // In the reference run the title font goes only after the caption font has taken its
            // place, so it is never deleted while in use.
            if (!deleteWhileSelected) surface.deleteObject(title);
            surface.textOut(10, 120, "Note  :");
            // The caption font is deleted while selected in both runs, so it cannot cause a
            // difference between them. Selecting the entry font afterwards ends its use.
            surface.deleteObject(caption);
            surface.select(entryFont);
        });
    };
    Canvas reference(200, 160);
    drawTitle(reference, false);
    Canvas canvas(200, 160);
    drawTitle(canvas, true);
    // Two blank canvases would also be equal, so the test first makes sure that something was
    // drawn.
    EXPECT_FALSE(canvas.marked().empty());
    EXPECT_TRUE(canvas.sameArea(reference, 0, 0, 200, 160));
}

TEST_F(CairoText, ContextFontIsASixteenPixelFace) {
    Canvas canvas(200, 40);
    setSource(canvas.context(), kRed);
    drawing::Extent extent{};
    // No font is selected here, so both calls use the one the surface starts with.
    canvas.draw([&](DrawingSurface &surface) {
        extent = surface.textExtent("Default :");
        surface.textOut(4, 6, "Default :");
    });
    EXPECT_EQ(extent.height, 16);
    Box ink{};
    ASSERT_TRUE(canvas.inkBox(ink));
    // The text is placed at (4, 6), so its ink must stay within rows 6 to 21 and within the
    // measured width from column 4 on.
    EXPECT_GE(ink.left, 4);
    EXPECT_GE(ink.top, 6);
    EXPECT_LT(ink.right, 4 + extent.width);
    EXPECT_LT(ink.bottom, 6 + 16);
    EXPECT_FALSE(canvas.pixelsOf(kRed).empty());
}

TEST_F(CairoText, NegativeHeightIsTheEmSize) {
    Canvas canvas(10, 10);
    canvas.draw([](DrawingSurface &surface) {
        const drawing::Object cell = surface.createFont(50, kArial);
        // A positive height asks for the whole cell and a negative one for the em: an em of 50
        // makes a cell of 50 * 1.117 = 55.85, rounded to 56.
        const drawing::Object em = surface.createFont(-50, kArial);
        const drawing::Object previous = surface.select(em);
        // Liberation Sans has a cell of 1.117 em.
        EXPECT_EQ(surface.textExtent("x").height, 56);
        surface.select(cell);
        EXPECT_EQ(surface.textExtent("x").height, 50);
        surface.select(previous);
        surface.deleteObject(cell);
        surface.deleteObject(em);
    });
}

TEST(AnsiText, CodePage1252BecomesUtf8) {
    EXPECT_EQ(drawing::utf8FromAnsi("CH1 :"), "CH1 :");
    // Byte 0x80 is the euro sign, U+20AC, which takes three bytes in UTF-8. 0xE9 and 0xFF keep
    // their values as code points and take two bytes each.
    EXPECT_EQ(drawing::utf8FromAnsi("\x80\xE9\xFF"), "\xE2\x82\xAC\xC3\xA9\xC3\xBF");
    // Code page 1252 has no character at 0x81, and the byte passes through as the control code
    // U+0081. 0x9F is the letter U+0178.
    EXPECT_EQ(drawing::utf8FromAnsi("\x81\x9F"), "\xC2\x81\xC5\xB8");
    // The length is given explicitly because a plain literal would end at the zero byte. The
    // conversion must go by length and keep that byte.
    EXPECT_EQ(drawing::utf8FromAnsi(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

}  // namespace
}  // namespace scope::test
