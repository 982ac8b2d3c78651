// Checks the GDI drawing backend pixel by pixel, on a 32-bit top-down DIB
// section in a memory DC:
// - the graticule of a 520 x 420 panel with margins of 10: every pixel, dotted
//   lines 3 on and 3 off from each line's start, ends not drawn, solid ticks;
// - a trace in lines mode (flat runs exact; a sloped segment may take its steps
//   on either column but joins the same end points) and in dots mode (exact);
// - the report page on 1000 x 1000: rectangle outlines with their right and
//   bottom edges left out, white interiors, the swatch regions, the ruled
//   lines, each text starting where it is placed, and the DC's pen, brush and
//   font as they were.
// The DC draws in TRANSPARENT background mode, so a dotted line's gaps and the
// text cells leave the pixels under them as they were (in OPAQUE mode GDI
// paints them in the background colour); one pass in OPAQUE mode checks that
// the grid's dots are the same there and its gaps are white.
// Exits non-zero, naming every failed check.

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "scope/scopekit.h"
#include "scope/scopelink.h"

namespace {

int failures = 0;

void check(bool ok, const char *what) {
    if (ok) return;
    ++failures;
    std::printf("FAILED: %s\n", what);
}

// A pixel of the DIB: 0x00RRGGBB.
using Pixel = uint32_t;
constexpr Pixel pixelOf(uint32_t red, uint32_t green, uint32_t blue) {
    return red << 16 | green << 8 | blue;
}

constexpr Pixel kBackground = pixelOf(0x20, 0x40, 0x60);  // what no drawing leaves
constexpr Pixel kWhite = pixelOf(255, 255, 255);
constexpr Pixel kBlack = pixelOf(0, 0, 0);
constexpr Pixel kMagenta = pixelOf(255, 0, 255);
constexpr Pixel kGrid = pixelOf(100, 100, 100);

// A memory DC drawing into a 32-bit top-down DIB section.
class Dib {
public:
    Dib(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        void *bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<Pixel *>(bits);
        entryBitmap_ = SelectObject(dc_, bitmap_);
        SetBkMode(dc_, TRANSPARENT);
        clear();
    }
    ~Dib() {
        SelectObject(dc_, entryBitmap_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Dib(const Dib &) = delete;
    Dib &operator=(const Dib &) = delete;

    bool valid() const { return dc_ && bitmap_ && bits_; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }

    void clear() {
        GdiFlush();
        std::fill(bits_, bits_ + width_ * height_, kBackground);
    }
    // Pixels outside the image read as the background.
    Pixel at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width_ || y >= height_) return kBackground;
        GdiFlush();
        return bits_[y * width_ + x];
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ entryBitmap_ = nullptr;
    Pixel *bits_ = nullptr;
};

// Compares every pixel with the expectation, reporting the first mismatches.
void checkImage(const Dib &image, const std::function<Pixel(int, int)> &expected,
                const char *what) {
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Pixel want = expected(x, y);
            const Pixel got = image.at(x, y);
            if (got == want) continue;
            if (++wrong <= 5)
                std::printf("  %s: pixel (%d, %d) is %06X, expected %06X\n", what, x, y,
                            static_cast<unsigned>(got), static_cast<unsigned>(want));
        }
    if (wrong > 5) std::printf("  %s: %d wrong pixels in all\n", what, wrong);
    check(wrong == 0, what);
}

// --- the graticule

constexpr PanelGeometry kPanel{520, 420, 10, 10, 10, 10};
constexpr int kLeft = 10, kTop = 10, kRight = 510, kBottom = 410;

// Dotted: 3 pixels on, 3 off, counting from the line's start.
bool dotAt(int fromStart) { return fromStart % 6 < 3; }

// The horizontal lines run from x = 10 to 509, the vertical ones (drawn after
// them) from y = 10 to 409.
bool onHorizontalLine(int x, int y) {
    return y >= kTop && y <= kBottom && (y - kTop) % 50 == 0 && x >= kLeft && x < kRight;
}
bool onVerticalLine(int x, int y) {
    return x >= kLeft && x <= kRight && (x - kLeft) % 50 == 0 && y >= kTop && y < kBottom;
}

bool onGridLine(int x, int y) {
    return (onHorizontalLine(x, y) && dotAt(x - kLeft)) ||
           (onVerticalLine(x, y) && dotAt(y - kTop));
}

bool onTick(int x, int y) {
    const bool verticalAxis = x >= 255 && x < 265 && y >= kTop && y <= 400 && (y - kTop) % 10 == 0;
    const bool horizontalAxis =
        y >= 205 && y < 215 && x >= kLeft && x <= 500 && (x - kLeft) % 10 == 0;
    return verticalAxis || horizontalAxis;
}

void checkGrid() {
    Dib image(520, 420);
    check(image.valid(), "a 520 x 420 DIB section");
    if (!image.valid()) return;
    const HGDIOBJ entryPen = GetCurrentObject(image.dc(), OBJ_PEN);
    check(sdMainPanelDrawGrid(image.dc(), &kPanel) == 1, "sdMainPanelDrawGrid gives 1");
    check(GetCurrentObject(image.dc(), OBJ_PEN) == entryPen, "the grid leaves the entry pen");
    checkImage(
        image, [](int x, int y) { return onGridLine(x, y) || onTick(x, y) ? kGrid : kBackground; },
        "grid: dotted division lines and solid ticks");

    // In OPAQUE mode the gaps of a dotted line are painted in the DC's
    // background colour (white by default), so where a vertical line crosses
    // a horizontal one its gaps cover the earlier dots; the ticks come last.
    image.clear();
    SetBkMode(image.dc(), OPAQUE);
    sdMainPanelDrawGrid(image.dc(), &kPanel);
    checkImage(
        image,
        [](int x, int y) {
            if (onTick(x, y)) return kGrid;
            if (onVerticalLine(x, y)) return dotAt(y - kTop) ? kGrid : kWhite;
            if (onHorizontalLine(x, y)) return dotAt(x - kLeft) ? kGrid : kWhite;
            return kBackground;
        },
        "grid in OPAQUE mode: the same dots, the gaps in white");
}

// --- traces

constexpr int kPanelHeight = kBottom - kTop;

int traceX(int i) { return kLeft + static_cast<int>(i * ((kRight - kLeft) * 0.002)); }

int traceY(int value) {
    if (value > 255) return kTop;
    return kTop + static_cast<int>((255 - value) * (kPanelHeight * 0.00390625));
}

std::vector<uint16_t> sampleTrace() {
    std::vector<uint16_t> trace(500);
    for (int i = 0; i < 500; ++i) {
        uint16_t value = 100;                                              // flat
        if (i >= 100) value = 200;                                         // a step up
        if (i >= 150) value = static_cast<uint16_t>(i % 2 ? 120 : 140);    // zigzag
        if (i >= 200) value = 255;                                         // clipped high
        if (i >= 250) value = 0;                                           // clipped low
        if (i == 300) value = 300;                                         // a gap
        if (i > 300) value = 100;                                          // flat again
        if (i >= 350) value = static_cast<uint16_t>(100 + 2 * (i - 350));  // a ramp
        if (i >= 400) value = 280;                                         // above the screen
        trace[static_cast<size_t>(i)] = value;
    }
    return trace;
}

struct PixelSets {
    std::set<std::pair<int, int>> required;
    std::set<std::pair<int, int>> allowed;
    // Sloped segments: each of its rows needs one of two columns.
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> sloped;
};

// What lines mode draws: segment i joins point i - 1 to point i unless either
// is a gap, both are above the screen, or both are the same value on an edge.
PixelSets expectedLines(const std::vector<uint16_t> &trace) {
    PixelSets sets;
    for (int i = 1; i < 500; ++i) {
        const int p = trace[static_cast<size_t>(i - 1)], q = trace[static_cast<size_t>(i)];
        if (p >= 300 || q >= 300 || (p >= 256 && q >= 256)) continue;
        if (p == q && (p < 1 || p > 254)) continue;
        const int x0 = traceX(i - 1), x1 = traceX(i), y0 = traceY(p), y1 = traceY(q);
        sets.required.insert({x0, y0});
        sets.allowed.insert({x0, y0});
        if (y0 == y1) {
            for (int x = x0; x < x1; ++x) {
                sets.required.insert({x, y0});
                sets.allowed.insert({x, y0});
            }
            continue;
        }
        const int step = y1 > y0 ? 1 : -1;
        for (int y = y0; y != y1; y += step)
            for (int x = x0; x <= x1; ++x) sets.allowed.insert({x, y});
        sets.sloped.push_back({{x0, y0}, {x1, y1}});
    }
    return sets;
}

void checkTraceLines() {
    Dib image(520, 420);
    if (!image.valid()) return;
    const std::vector<uint16_t> trace = sampleTrace();
    const TraceColor red{255, 0, 0};
    const Pixel kRed = pixelOf(255, 0, 0);
    const HGDIOBJ entryPen = GetCurrentObject(image.dc(), OBJ_PEN);
    check(sdDisplayData(image.dc(), &kPanel, 1, trace.data(), &red) == 1, "sdDisplayData gives 1");
    check(GetCurrentObject(image.dc(), OBJ_PEN) == entryPen, "the trace leaves the entry pen");

    const PixelSets sets = expectedLines(trace);
    int stray = 0, missing = 0, broken = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Pixel got = image.at(x, y);
            const bool marked = got == kRed;
            if (!marked && got != kBackground && ++stray <= 5)
                std::printf("  trace: pixel (%d, %d) in another colour\n", x, y);
            if (marked && !sets.allowed.count({x, y}) && ++stray <= 5)
                std::printf("  trace: stray pixel (%d, %d)\n", x, y);
        }
    for (const auto &[x, y] : sets.required)
        if (image.at(x, y) != kRed && ++missing <= 5)
            std::printf("  trace: pixel (%d, %d) not drawn\n", x, y);
    for (const auto &[from, to] : sets.sloped) {
        const int step = to.second > from.second ? 1 : -1;
        for (int y = from.second; y != to.second; y += step) {
            bool any = false;
            for (int x = from.first; x <= to.first; ++x) any |= image.at(x, y) == kRed;
            if (!any && ++broken <= 5)
                std::printf("  trace: segment (%d, %d)-(%d, %d) misses row %d\n", from.first,
                            from.second, to.first, to.second, y);
        }
    }
    check(stray == 0, "lines mode draws nothing off its segments");
    check(missing == 0, "lines mode draws every flat run and every segment's start");
    check(broken == 0, "every sloped segment covers each row up to its end point");
}

void checkTraceDots() {
    Dib image(520, 420);
    if (!image.valid()) return;
    // Mostly 20 to 219, with the values that draw no dot sprinkled in.
    std::vector<uint16_t> trace(500);
    for (int i = 0; i < 500; ++i) {
        int value = 20 + i % 200;
        if (i % 11 == 0) value = 270;
        if (i % 7 == 0) value = 255;
        if (i % 5 == 0) value = 0;
        trace[static_cast<size_t>(i)] = static_cast<uint16_t>(value);
    }
    const TraceColor blue{0, 0, 255};
    const Pixel kBlue = pixelOf(0, 0, 255);
    check(sdDisplayData(image.dc(), &kPanel, 0, trace.data(), &blue) == 1,
          "sdDisplayData in dots mode gives 1");
    std::set<std::pair<int, int>> dots;
    for (int i = 1; i < 500; ++i) {
        const int value = trace[static_cast<size_t>(i)];
        if (value >= 1 && value <= 254) dots.insert({traceX(i) + 1, traceY(value)});
    }
    const auto expected = [&](int x, int y) { return dots.count({x, y}) ? kBlue : kBackground; };
    checkImage(image, expected,
               "dots mode: one pixel right of each point, none for 0, 255 and above");
}

// --- the report page

// Along a line across the nested frames from the outside in: the page
// background, the outer outline, the outer rectangle's interior, three
// outlines side by side, then the innermost interior.
struct FrameRun {
    int from, to;  // [from, to)
    Pixel colour;
};

void checkFrameRuns(const Dib &page, bool alongRow, int fixed, const std::vector<FrameRun> &runs,
                    const char *what) {
    int wrong = 0;
    for (const FrameRun &run : runs)
        for (int i = run.from; i < run.to; ++i) {
            const Pixel got = alongRow ? page.at(i, fixed) : page.at(fixed, i);
            if (got != run.colour && ++wrong <= 5)
                std::printf("  %s: at %d the pixel is %06X, expected %06X\n", what, i,
                            static_cast<unsigned>(got), static_cast<unsigned>(run.colour));
        }
    check(wrong == 0, what);
}

// The leftmost column in [left, right) x [top, bottom) that holds a non-white
// pixel; -1 when there is none.
int leftmostInk(const Dib &page, int left, int top, int right, int bottom) {
    for (int x = left; x < right; ++x)
        for (int y = top; y < bottom; ++y)
            if (page.at(x, y) != kWhite) return x;
    return -1;
}

int rightmostInk(const Dib &page, int left, int top, int right, int bottom) {
    for (int x = right - 1; x >= left; --x)
        for (int y = top; y < bottom; ++y)
            if (page.at(x, y) != kWhite) return x;
    return -1;
}

bool allWhite(const Dib &page, int left, int top, int right, int bottom) {
    return leftmostInk(page, left, top, right, bottom) < 0;
}

int titleWidth(HDC dc) {
    const HFONT font = CreateFontA(50, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 2, 0, "Arial Bold Italic");
    const HGDIOBJ entry = SelectObject(dc, font);
    SIZE size{0, 0};
    GetTextExtentPoint32A(dc, "TEST REPORT", 11, &size);
    SelectObject(dc, entry);
    DeleteObject(font);
    return static_cast<int>(size.cx);
}

void checkTextStart(const Dib &page, int x, int y, int height, int right, const char *what) {
    const int ink = leftmostInk(page, x - 10, y, right, y + height);
    if (ink < x || ink > x + 10)
        std::printf("  %s: leftmost ink at %d, the text stands at %d\n", what, ink, x);
    check(ink >= x && ink <= x + 10, what);
    check(allWhite(page, x - 10, y - 5, right, y), "nothing above a text's cell");
}

void checkReportPage() {
    Dib page(1000, 1000);
    check(page.valid(), "a 1000 x 1000 DIB section");
    if (!page.valid()) return;
    const HDC dc = page.dc();
    const HGDIOBJ entryPen = GetCurrentObject(dc, OBJ_PEN);
    const HGDIOBJ entryBrush = GetCurrentObject(dc, OBJ_BRUSH);
    const HGDIOBJ entryFont = GetCurrentObject(dc, OBJ_FONT);
    void *replaced = PageGDICalls(dc, 1000, 1000);
    check(replaced != nullptr && replaced != reinterpret_cast<void *>(1) && replaced != entryFont,
          "PageGDICalls gives the font that the entry font replaced");
    check(GetCurrentObject(dc, OBJ_FONT) == entryFont, "the page selects the entry font again");
    check(
        GetCurrentObject(dc, OBJ_PEN) == entryPen && GetCurrentObject(dc, OBJ_BRUSH) == entryBrush,
        "the page leaves the DC's pen and brush");

    const std::vector<FrameRun> across{
        {0, 10, kBackground}, {10, 11, kBlack},   {11, 15, kWhite},
        {15, 18, kBlack},     {18, 982, kWhite},  {982, 985, kBlack},
        {985, 989, kWhite},   {989, 990, kBlack}, {990, 1000, kBackground}};
    checkFrameRuns(page, true, 500, across, "frames along row 500 (right edges left out)");
    const std::vector<FrameRun> down{
        {0, 30, kBackground}, {30, 31, kBlack},   {31, 35, kWhite},
        {35, 38, kBlack},     {38, 982, kWhite},  {982, 985, kBlack},
        {985, 989, kWhite},   {989, 990, kBlack}, {990, 1000, kBackground}};
    checkFrameRuns(page, false, 20, down, "frames along column 20 (bottom edges left out)");

    for (const auto &[left, colour] : {std::pair{190, kBlack}, std::pair{570, kMagenta}}) {
        const int right = left + 110;
        bool filled = true;
        for (int y = 713; y < 730; ++y)
            for (int x = left; x < right; ++x) filled &= page.at(x, y) == colour;
        check(filled, "a swatch fills [left, right) x [713, 730)");
        bool bordered = true;
        for (int y = 713; y < 730; ++y)
            bordered &= page.at(left - 1, y) == kWhite && page.at(right, y) == kWhite;
        for (int x = left; x < right; ++x)
            bordered &= page.at(x, 712) == kWhite && page.at(x, 730) == kWhite;
        check(bordered, "a swatch's region leaves its right and bottom edges out");
    }

    for (const auto &[from, y] :
         {std::pair{160, 850}, std::pair{50, 890}, std::pair{50, 930}, std::pair{50, 970}}) {
        bool drawn = true;
        for (int x = from; x < 950; ++x) drawn &= page.at(x, y) == kBlack;
        check(drawn, "a ruled line runs from its start to 949");
        check(page.at(from - 1, y) == kWhite && page.at(950, y) == kWhite,
              "a ruled line leaves its end point out");
        check(allWhite(page, 200, y - 3, 940, y) && allWhite(page, 200, y + 1, 940, y + 4),
              "a ruled line is one pixel high");
    }

    const int width = titleWidth(dc);
    const int titleLeft = 500 - static_cast<int>(0.5 * width);
    std::printf("title: %d wide, placed at %d\n", width, titleLeft);
    check(width > 0, "the title font measures the title");
    checkTextStart(page, titleLeft, 50, 50, 990 - 18, "the title starts at its centred position");
    const int titleEnd = rightmostInk(page, 18, 50, 982, 100);
    check(titleEnd <= titleLeft + width + 10, "the title ends within its measured width");
    checkTextStart(page, 700, 100, 25, 982, "the banner starts at (700, 100)");
    checkTextStart(page, 100, 710, 25, 189, "CH1 : starts at (100, 710)");
    checkTextStart(page, 480, 710, 25, 569, "CH2 : starts at (480, 710)");
    checkTextStart(page, 50, 830, 25, 159, "Note  : starts at (50, 830)");
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    checkGrid();
    checkTraceLines();
    checkTraceDots();
    checkReportPage();
    check(PageGDICalls(nullptr, 1000, 1000) == reinterpret_cast<void *>(1),
          "PageGDICalls on no DC draws nothing and gives 1");
    check(sdMainPanelDrawGrid(nullptr, &kPanel) == 1, "sdMainPanelDrawGrid on no DC gives 1");
    if (failures) {
        std::printf("%d check(s) failed\n", failures);
        return 1;
    }
    std::printf("all checks passed\n");
    return 0;
}
