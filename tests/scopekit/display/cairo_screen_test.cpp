// The grid and a trace drawn through the exports onto a cairo image surface:
// pixels on and off the end points, and the context as it was before.
#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>

#include "scope/scopekit.h"

namespace {

constexpr uint32_t kGrey = 0x646464;  // the grid colour as RGB
constexpr uint32_t kRed = 0xFF0000;
constexpr uint32_t kWhite = 0xFFFFFF;

// The 520 x 420 example: screen from (10, 10) to (510, 410), divisions of 50.
constexpr PanelGeometry kExample{520, 420, 10, 10, 10, 10};

// Owns an image surface of kExample's size and a cairo context on it. The constructor paints the
// surface white and leaves the context in an unusual state, which expectUnchanged() looks for
// after a drawing call.
class Screen {
public:
    Screen()
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, 520, 420), cairo_surface_destroy),
          cr_(cairo_create(surface_.get()), cairo_destroy) {
        cairo_set_source_rgb(cr_.get(), 1, 1, 1);
        cairo_paint(cr_.get());
        // Set after the white paint, which uses the source colour. None of these values is a cairo
        // default, so a call that resets the state instead of restoring it is caught, and all are
        // exact in binary, so doubles can be compared with EXPECT_EQ.
        cairo_set_source_rgb(cr_.get(), 0.25, 0.5, 0.75);
        cairo_set_line_width(cr_.get(), 3.0);
        cairo_move_to(cr_.get(), 7, 9);
    }

    cairo_t *context() const { return cr_.get(); }

    // The pixel as 0xRRGGBB. Nothing checks the range: x must be 0 to 519 and y 0 to 419.
    uint32_t rgb(int x, int y) const {
        // Cairo may hold drawing back, so it is flushed before the memory is read directly.
        cairo_surface_flush(surface_.get());
        const unsigned char *row = cairo_image_surface_get_data(surface_.get()) +
                                   y * cairo_image_surface_get_stride(surface_.get());
        uint32_t pixel = 0;
        // RGB24 keeps a pixel in a native-endian 32-bit word whose top byte is unused, hence the
        // mask.
        std::memcpy(&pixel, row + 4 * x, sizeof pixel);
        return pixel & 0xFFFFFF;
    }

    // What a drawing call must leave as it found it.
    void expectUnchanged() const {
        double r = 0, g = 0, b = 0, a = 0;
        // The status is an error unless the source is a solid colour, so another kind of pattern
        // left behind fails too.
        EXPECT_EQ(cairo_pattern_get_rgba(cairo_get_source(cr_.get()), &r, &g, &b, &a),
                  CAIRO_STATUS_SUCCESS);
        EXPECT_EQ((std::array{r, g, b, a}), (std::array{0.25, 0.5, 0.75, 1.0}));
        EXPECT_EQ(cairo_get_line_width(cr_.get()), 3.0);
        EXPECT_EQ(cairo_get_antialias(cr_.get()), CAIRO_ANTIALIAS_DEFAULT);
        double x = 0, y = 0;
        // Cairo reports (0, 0) when there is no current point, so a cleared path fails as well.
        cairo_get_current_point(cr_.get(), &x, &y);
        EXPECT_EQ(x, 7.0);
        EXPECT_EQ(y, 9.0);
        // A context keeps its error once it has one, so this check covers the earlier calls.
        EXPECT_EQ(cairo_status(cr_.get()), CAIRO_STATUS_SUCCESS);
    }

private:
    // Declared before cr_, because the constructor creates the context from it.
    std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface_;
    std::unique_ptr<cairo_t, decltype(&cairo_destroy)> cr_;
};

struct PixelCase {
    const char *what;
    int x;
    int y;
    uint32_t expected;
};

TEST(CairoScreen, GridPixelsOnAndOffTheEndPoints) {
    Screen screen;
    EXPECT_EQ(sdMainPanelDrawGrid(screen.context(), &kExample), 1);
    screen.expectUnchanged();
    // Dotted lines: 3 pixels on, 3 off from each line's start.
    const PixelCase cases[] = {
        {"horizontal line y 110, first dot", 100, 110, kGrey},
        {"horizontal line y 110, gap", 103, 110, kWhite},
        {"horizontal line y 110, last pixel", 509, 110, kGrey},
        {"end point of y 110, in the gap of x 510", 510, 110, kWhite},
        {"vertical line x 110, on", 110, 408, kGrey},
        {"vertical line x 110, gap", 110, 409, kWhite},
        {"end point of x 110, in the gap of y 410", 110, 410, kWhite},
        {"tick on the vertical axis, left end", 255, 20, kGrey},
        {"tick on the vertical axis, right end", 264, 20, kGrey},
        {"tick's end point", 265, 20, kWhite},
        {"left of the tick", 254, 20, kWhite},
        {"tick on the horizontal axis, top", 20, 205, kGrey},
        {"tick on the horizontal axis, bottom", 20, 214, kGrey},
        {"below that tick", 20, 215, kWhite},
    };
    // The dots repeat every 6 pixels: on y 110, x 100 is 90 from the start and 90 mod 6 = 0 is on,
    // while x 103 gives 3 and is off.
    for (const PixelCase &c : cases)
        EXPECT_EQ(screen.rgb(c.x, c.y), c.expected) << c.what << " (" << c.x << ", " << c.y << ")";
}

TEST(CairoScreen, TraceLinesAndDots) {
    std::array<uint16_t, 500> trace{};
    trace.fill(100);  // y = 10 + trunc(155 x 400 / 256) = 252
    const TraceColor red{255, 0, 0};
    {
        Screen screen;
        EXPECT_EQ(sdDisplayData(screen.context(), &kExample, 1, trace.data(), &red), 1);
        screen.expectUnchanged();
        EXPECT_EQ(screen.rgb(10, 252), kRed);
        EXPECT_EQ(screen.rgb(508, 252), kRed);
        EXPECT_EQ(screen.rgb(509, 252), kWhite) << "the last segment's end point";
        // The trace is one row high although the context's own line width is 3.
        EXPECT_EQ(screen.rgb(100, 251), kWhite);
        EXPECT_EQ(screen.rgb(100, 253), kWhite);
    }
    {
        Screen screen;
        EXPECT_EQ(sdDisplayData(screen.context(), &kExample, 0, trace.data(), &red), 1);
        screen.expectUnchanged();
        EXPECT_EQ(screen.rgb(12, 252), kRed) << "the dot of column 1, one right of it";
        EXPECT_EQ(screen.rgb(12, 253), kWhite) << "a dot is one pixel";
        EXPECT_EQ(screen.rgb(11, 252), kWhite) << "column 0 has no dot";
        EXPECT_EQ(screen.rgb(13, 252), kRed);
    }
}

}  // namespace
