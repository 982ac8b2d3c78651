#include "scopelink/report/report_page.h"

#include <algorithm>
#include <limits>

#include "scope/scopelink.h"

namespace scope::report {
namespace {

using drawing::DrawingSurface;
using drawing::Object;

// Every position is at most a whole page in from an edge, so for any 32-bit
// page size X(k) and Y(k) lie between 0 and the page size itself and have its
// sign: converting k x sx to an integer cannot overflow, nor can W - X(k).
constexpr bool withinPage(int32_t thousandths) { return thousandths >= 0 && thousandths <= 1000; }

constexpr bool allWithinPage() {
    bool within = withinPage(kTitleFont.heightThousandths) &&
                  withinPage(kCaptionFont.heightThousandths) &&
                  withinPage(kNoteFont.heightThousandths) && withinPage(kTitleCentre) &&
                  withinPage(kTitleTop) && withinPage(kNoteCaption.x) && withinPage(kNoteCaption.y);
    for (const Border &border : kBorders)
        within = within && withinPage(border.side) && withinPage(border.top) &&
                 withinPage(border.bottom);
    for (const Caption &caption : kCaptions)
        within = within && withinPage(caption.x) && withinPage(caption.y);
    for (const Swatch &swatch : kSwatches)
        within = within && withinPage(swatch.left) && withinPage(swatch.right) &&
                 withinPage(swatch.top) && withinPage(swatch.bottom);
    for (const RuledLine &line : kRuledLines)
        within = within && withinPage(line.from) && withinPage(line.to) && withinPage(line.y);
    return within;
}
static_assert(allWithinPage(), "a page position beyond the page");

// The sums below stay in range for every 32-bit page (see withinPage); they
// are formed in 64 bits and held to 32 so that no input can make them wrap.
int32_t clampToInt32(int64_t value) {
    return static_cast<int32_t>(std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

int32_t thousandthsOf(double scale, int32_t thousandths) {
    return static_cast<int32_t>(static_cast<double>(thousandths) * scale);
}

Object createFont(DrawingSurface &surface, const PageScale &page, const FontSpec &font) {
    return surface.createFont(page.y(font.heightThousandths), font.face);
}

void drawBorders(DrawingSurface &surface, const PageScale &page) {
    for (const Border &border : kBorders)
        surface.rectangle(page.x(border.side), page.y(border.top), page.inFromRight(border.side),
                          page.inFromBottom(border.bottom));
}

void drawCaption(DrawingSurface &surface, const PageScale &page, const Caption &caption) {
    surface.textOut(page.x(caption.x), page.y(caption.y), caption.text);
}

// Centred on the middle of the page by its measured width.
void drawTitle(DrawingSurface &surface, const PageScale &page) {
    const int32_t width = surface.textExtent(kTitle).width;
    const auto halfWidth = static_cast<int64_t>(0.5 * static_cast<double>(width));
    surface.textOut(clampToInt32(int64_t{page.x(kTitleCentre)} - halfWidth), page.y(kTitleTop),
                    kTitle);
}

void drawSwatch(DrawingSurface &surface, const PageScale &page, const Swatch &swatch) {
    const int32_t left = page.x(swatch.left);
    const int32_t right = page.x(swatch.right);
    const int32_t top = page.y(swatch.top);
    const int32_t bottom = page.y(swatch.bottom);
    const Object region =
        surface.createPolygonRegion({{{left, top}, {left, bottom}, {right, bottom}, {right, top}}});
    const Object brush = surface.createSolidBrush(swatch.colour);
    surface.fillRegion(region, brush);
    surface.deleteObject(region);
    surface.deleteObject(brush);
}

void drawRuledLines(DrawingSurface &surface, const PageScale &page) {
    for (const RuledLine &line : kRuledLines) {
        surface.moveTo(page.x(line.from), page.y(line.y));
        surface.lineTo(page.x(line.to), page.y(line.y));
    }
}

}  // namespace

PageScale::PageScale(int32_t pageWidth, int32_t pageHeight)
    : width(pageWidth),
      height(pageHeight),
      sx(static_cast<double>(pageWidth) * 0.001),
      sy(static_cast<double>(pageHeight) * 0.001) {}

int32_t PageScale::x(int32_t thousandths) const { return thousandthsOf(sx, thousandths); }

int32_t PageScale::y(int32_t thousandths) const { return thousandthsOf(sy, thousandths); }

int32_t PageScale::inFromRight(int32_t thousandths) const {
    return clampToInt32(int64_t{width} - x(thousandths));
}

int32_t PageScale::inFromBottom(int32_t thousandths) const {
    return clampToInt32(int64_t{height} - y(thousandths));
}

// Each font is deleted right after its last text, while it is still
// selected; the entry font comes back only at the very end.
Object drawReportPage(DrawingSurface &surface, int32_t width, int32_t height) {
    const PageScale page(width, height);
    drawBorders(surface, page);

    const Object titleFont = createFont(surface, page, kTitleFont);
    const Object entryFont = surface.select(titleFont);
    drawTitle(surface, page);
    surface.deleteObject(titleFont);

    const Object captionFont = createFont(surface, page, kCaptionFont);
    surface.select(captionFont);
    for (const Caption &caption : kCaptions) drawCaption(surface, page, caption);
    surface.deleteObject(captionFont);

    for (const Swatch &swatch : kSwatches) drawSwatch(surface, page, swatch);

    const Object noteFont = createFont(surface, page, kNoteFont);
    surface.select(noteFont);
    drawCaption(surface, page, kNoteCaption);
    surface.deleteObject(noteFont);

    drawRuledLines(surface, page);
    return surface.select(entryFont);
}

}  // namespace scope::report

extern "C" {

// The result carries no status: where nothing is drawn (a null context) it
// is 1.
SCOPE_API void *SCOPE_CALL PageGDICalls(void *deviceContext, int32_t width, int32_t height) {
    void *replacedFont = reinterpret_cast<void *>(1);
    scope::drawing::drawOn(deviceContext, [&](scope::drawing::DrawingSurface &surface) {
        replacedFont = scope::drawing::objectForApplication(
            scope::report::drawReportPage(surface, width, height));
    });
    return replacedFont;
}
}
