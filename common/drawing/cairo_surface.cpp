#include "common/drawing/cairo_surface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "common/drawing/ansi_text.h"

namespace scope::drawing {
namespace {

constexpr int32_t kDefaultCellHeight = 16;
constexpr Colour kWhite = rgb(255, 255, 255);

PatternRef solidPaint(Colour colour) {
    const auto channel = [colour](int shift) { return double((colour >> shift) & 0xFFu) / 255.0; };
    return PatternRef(cairo_pattern_create_rgb(channel(0), channel(8), channel(16)));
}

// A user-space coordinate as a pixel coordinate that every line may reach.
int64_t pixelCoordinate(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int64_t>(std::clamp(value, double{INT32_MIN}, double{INT32_MAX}));
}

int32_t wholePixels(double value) {
    if (std::isnan(value)) return 0;
    return static_cast<int32_t>(
        std::clamp(std::round(value), double{INT32_MIN}, double{INT32_MAX}));
}

// The pixels that can show through the clip, with a pixel to spare on each
// side.
PixelBounds clipBounds(cairo_t *context) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    return {pixelCoordinate(std::floor(x1) - 1), pixelCoordinate(std::floor(y1) - 1),
            pixelCoordinate(std::ceil(x2)), pixelCoordinate(std::ceil(y2))};
}

// The matrix cairo renders text with: user space to the surface's pixels.
cairo_matrix_t userToDevice(cairo_t *context) {
    cairo_matrix_t matrix;
    cairo_get_matrix(context, &matrix);
    double scaleX = 1, scaleY = 1;
    cairo_surface_get_device_scale(cairo_get_target(context), &scaleX, &scaleY);
    cairo_matrix_t deviceScale;
    cairo_matrix_init_scale(&deviceScale, scaleX, scaleY);
    cairo_matrix_multiply(&matrix, &matrix, &deviceScale);
    return matrix;
}

// The options cairo renders text with on this context.
FontOptionsRef textOptions(cairo_t *context) {
    FontOptionsRef options(cairo_font_options_create());
    cairo_surface_get_font_options(cairo_get_target(context), options.get());
    const FontOptionsRef contextOptions(cairo_font_options_create());
    cairo_get_font_options(context, contextOptions.get());
    cairo_font_options_merge(options.get(), contextOptions.get());
    return options;
}

struct CellMetrics {
    double heightPerEm;  // ascent plus descent
    double ascentPerEm;
};

// The face's design metrics, unrounded.
CellMetrics cellMetricsOf(cairo_font_face_t *face) {
    const FontOptionsRef options(cairo_font_options_create());
    cairo_font_options_set_hint_metrics(options.get(), CAIRO_HINT_METRICS_OFF);
    cairo_matrix_t unit;
    cairo_matrix_init_identity(&unit);
    const ScaledFontRef probe(cairo_scaled_font_create(face, &unit, &unit, options.get()));
    cairo_font_extents_t extents{};
    cairo_scaled_font_extents(probe.get(), &extents);
    const double heightPerEm = extents.ascent + extents.descent;
    if (!std::isfinite(heightPerEm) || heightPerEm <= 0) return {1.0, 0.8};  // no metrics
    return {heightPerEm, extents.ascent};
}

struct GlyphRun {
    GlyphsRef glyphs;
    int count = 0;
    double width = 0;
};

// The glyphs of the text from (x, baseline) on, each advancing by whole units
// of user space, as GDI advances by whole logical units.
GlyphRun layOut(cairo_scaled_font_t *font, double x, double baseline, std::string_view text) {
    const std::string utf8 = utf8FromAnsi(text);
    if (utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
    cairo_glyph_t *glyphs = nullptr;
    int count = 0;
    const cairo_status_t status = cairo_scaled_font_text_to_glyphs(
        font, x, baseline, utf8.data(), static_cast<int>(utf8.size()), &glyphs, &count, nullptr,
        nullptr, nullptr);
    GlyphRun run{GlyphsRef(glyphs), status == CAIRO_STATUS_SUCCESS ? count : 0};
    for (int i = 0; i < run.count; ++i) {
        cairo_glyph_t &glyph = run.glyphs.get()[i];
        cairo_text_extents_t extents{};
        cairo_scaled_font_glyph_extents(font, &glyph, 1, &extents);
        glyph.x = x + run.width;
        glyph.y = baseline;
        run.width += std::round(extents.x_advance);
    }
    return run;
}

// The context's source, or black where the context is in error: cairo makes
// a new error pattern for each question asked of such a context and never
// releases it.
PatternRef sourceOf(cairo_t *context) {
    if (cairo_status(context) != CAIRO_STATUS_SUCCESS) return solidPaint(rgb(0, 0, 0));
    return PatternRef(cairo_pattern_reference(cairo_get_source(context)));
}

Object handleOf(std::size_t number) {
    return reinterpret_cast<Object>(static_cast<uintptr_t>(number));
}

}  // namespace

CairoSurface::CairoSurface(cairo_t *context)
    : context_(context),
      contextSource_(sourceOf(context)),
      bounds_(clipBounds(context)),
      direct_(DirectPixels::of(context)) {
    entries_.reserve(8);
    pen_ = add(Kind::Pen,
               Pen{PenStyle::Solid, PatternRef(cairo_pattern_reference(contextSource_.get())),
                   opaquePixelOf(contextSource_.get())},
               true);
    brush_ = add(Kind::Brush, Brush{solidPaint(kWhite)}, true);
    font_ = add(Kind::Font, std::monostate{}, true);  // made on first use
    cairo_new_path(context_);
}

CairoSurface::~CairoSurface() {
    finishLines();
    handOverDirect();
}

Object CairoSurface::add(Kind kind, Contents contents, bool contextOwn) {
    entries_.push_back({kind, contextOwn, false, std::move(contents)});
    return handleOf(entries_.size());
}

CairoSurface::Entry *CairoSurface::find(Object object) {
    const auto number = reinterpret_cast<uintptr_t>(object);
    if (number == 0 || number > entries_.size()) return nullptr;
    return &entries_[number - 1];
}

CairoSurface::Entry *CairoSurface::findLive(Object object, Kind kind) {
    Entry *entry = find(object);
    if (!entry || entry->kind != kind || std::holds_alternative<std::monostate>(entry->contents))
        return nullptr;
    return entry;
}

Object *CairoSurface::selectionOf(Kind kind) {
    switch (kind) {
        case Kind::Pen:
            return &pen_;
        case Kind::Brush:
            return &brush_;
        case Kind::Font:
            return &font_;
        case Kind::Region:
            return nullptr;
    }
    return nullptr;
}

void CairoSurface::releaseIfDeleted(Object object) {
    if (Entry *entry = find(object); entry && entry->deleted) entry->contents = std::monostate{};
}

Object CairoSurface::createPen(PenStyle style, int32_t, Colour colour) {
    const PenStyle drawn = style == PenStyle::Dot ? PenStyle::Dot : PenStyle::Solid;
    PatternRef paint = solidPaint(colour);
    const std::optional<uint32_t> pixel = opaquePixelOf(paint.get());
    return add(Kind::Pen, Pen{drawn, std::move(paint), pixel});
}

Object CairoSurface::createFont(int32_t height, const char *face) {
    return add(Kind::Font, makeFont(parseFaceName(face ? face : ""), height));
}

Object CairoSurface::createSolidBrush(Colour colour) {
    return add(Kind::Brush, Brush{solidPaint(colour)});
}

Object CairoSurface::createPolygonRegion(const std::array<Point, 4> &corners) {
    return add(Kind::Region, Region{corners});
}

Object CairoSurface::select(Object object) {
    Entry *entry = find(object);
    if (!entry || entry->deleted) return nullptr;
    Object *selection = selectionOf(entry->kind);
    if (!selection) return nullptr;
    const Object previous = std::exchange(*selection, object);
    if (entry->kind == Kind::Pen) patternPosition_ = 0;
    if (previous != object) releaseIfDeleted(previous);
    return previous;
}

void CairoSurface::deleteObject(Object object) {
    Entry *entry = find(object);
    if (!entry || entry->contextOwn || entry->deleted) return;
    entry->deleted = true;
    const Object *selection = selectionOf(entry->kind);
    if (!selection || *selection != object) entry->contents = std::monostate{};
}

// A selected object always keeps its contents (deletion waits for it to be
// deselected), so these never find a released one.
const CairoSurface::Pen &CairoSurface::selectedPen() { return std::get<Pen>(find(pen_)->contents); }

const CairoSurface::Brush &CairoSurface::selectedBrush() {
    return std::get<Brush>(find(brush_)->contents);
}

const CairoSurface::Font *CairoSurface::selectedFont() {
    Entry *entry = find(font_);
    if (entry->contextOwn && std::holds_alternative<std::monostate>(entry->contents))
        entry->contents = makeFont(FaceRequest{}, kDefaultCellHeight);
    return std::get_if<Font>(&entry->contents);
}

CairoSurface::Font CairoSurface::makeFont(const FaceRequest &request, int32_t height) const {
    const MatchedFace matched = matchFace(request);
    const CellMetrics cell = cellMetricsOf(matched.face.get());
    const double em = height > 0   ? height / cell.heightPerEm
                      : height < 0 ? -static_cast<double>(height)
                                   : kDefaultCellHeight / cell.heightPerEm;
    cairo_matrix_t fontMatrix;
    cairo_matrix_init_scale(&fontMatrix, em, em);
    const cairo_matrix_t deviceMatrix = userToDevice(context_);
    const FontOptionsRef options = textOptions(context_);
    return {ScaledFontRef(cairo_scaled_font_create(matched.face.get(), &fontMatrix, &deviceMatrix,
                                                   options.get())),
            wholePixels(em * cell.heightPerEm), wholePixels(em * cell.ascentPerEm)};
}

void CairoSurface::fill(cairo_pattern_t *paint, cairo_fill_rule_t rule) {
    handOverDirect();
    cairo_set_source(context_, paint);
    cairo_set_antialias(context_, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(context_, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(context_, rule);
    cairo_fill(context_);
}

void CairoSurface::startLines(cairo_pattern_t *paint) {
    if (linePaint_.get() == paint) return;
    finishLines();
    linePaint_.reset(cairo_pattern_reference(paint));
}

void CairoSurface::addRun(const PixelRun &run) {
    cairo_rectangle(context_, double(run.left), double(run.top), double(run.right - run.left + 1),
                    double(run.bottom - run.top + 1));
}

void CairoSurface::finishLines() {
    if (const auto run = lineRuns_.finish()) addRun(*run);
    if (!linePaint_) return;
    fill(linePaint_.get(), CAIRO_FILL_RULE_WINDING);
    linePaint_.reset();
}

void CairoSurface::handOverDirect() {
    if (direct_) direct_->handOver();
}

void CairoSurface::paintLine(const Pen &pen, Point from, Point to, uint64_t &patternPosition) {
    if (direct_ && pen.opaquePixel) {
        finishLines();
        patternPosition = direct_->drawLine(*pen.opaquePixel, pen.style == PenStyle::Dot,
                                            patternPosition, from, to);
        return;
    }
    startLines(pen.paint.get());
    const uint64_t start = patternPosition;
    const bool dotted = pen.style == PenStyle::Dot;
    const uint64_t length = rasterizeLine(from.x, from.y, to.x, to.y, bounds_,
                                          [&](int32_t x, int32_t y, uint64_t step) {
                                              if (dotted && !dotPatternMarks(start + step)) return;
                                              if (const auto run = lineRuns_.add(x, y))
                                                  addRun(*run);
                                          });
    patternPosition = (start + length) % (2 * kDotRun);
}

void CairoSurface::moveTo(int32_t x, int32_t y) {
    position_ = {x, y};
    patternPosition_ = 0;
}

void CairoSurface::lineTo(int32_t x, int32_t y) {
    paintLine(selectedPen(), position_, {x, y}, patternPosition_);
    position_ = {x, y};
}

void CairoSurface::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const int64_t width = int64_t{right} - left;
    const int64_t height = int64_t{bottom} - top;
    if (width == 0 || height == 0) return;

    finishLines();
    if (width > 2 && height > 2) {
        cairo_rectangle(context_, left + 1.0, top + 1.0, double(width - 2), double(height - 2));
        fill(selectedBrush().paint.get(), CAIRO_FILL_RULE_WINDING);
    }

    // The outline, clockwise from the top-left corner; a rectangle one pixel
    // high or wide is a single line over all of it.
    const Pen &pen = selectedPen();
    uint64_t patternPosition = 0;
    if (height == 1) {
        paintLine(pen, {left, top}, {right, top}, patternPosition);
    } else if (width == 1) {
        paintLine(pen, {left, top}, {left, bottom}, patternPosition);
    } else {
        const int32_t lastX = right - 1;
        const int32_t lastY = bottom - 1;
        const std::array<Point, 5> ring{
            {{left, top}, {lastX, top}, {lastX, lastY}, {left, lastY}, {left, top}}};
        for (std::size_t side = 0; side + 1 < ring.size(); ++side)
            paintLine(pen, ring[side], ring[side + 1], patternPosition);
    }
}

Extent CairoSurface::textExtent(std::string_view text) {
    const Font *font = selectedFont();
    if (!font) return {0, 0};
    return {wholePixels(layOut(font->scaled.get(), 0, 0, text).width), font->cellHeight};
}

void CairoSurface::textOut(int32_t x, int32_t y, std::string_view text) {
    const Font *font = selectedFont();
    if (!font) return;
    const GlyphRun run = layOut(font->scaled.get(), x, static_cast<double>(y) + font->ascent, text);
    if (run.count == 0) return;
    finishLines();
    cairo_set_scaled_font(context_, font->scaled.get());
    cairo_set_source(context_, contextSource_.get());
    cairo_set_operator(context_, CAIRO_OPERATOR_OVER);
    handOverDirect();
    cairo_show_glyphs(context_, run.glyphs.get(), run.count);
}

void CairoSurface::fillRegion(Object region, Object brush) {
    const Entry *regionEntry = findLive(region, Kind::Region);
    const Entry *brushEntry = findLive(brush, Kind::Brush);
    if (!regionEntry || !brushEntry) return;
    const auto &corners = std::get<Region>(regionEntry->contents).corners;
    finishLines();
    cairo_move_to(context_, corners[0].x, corners[0].y);
    for (std::size_t i = 1; i < corners.size(); ++i)
        cairo_line_to(context_, corners[i].x, corners[i].y);
    cairo_close_path(context_);
    fill(std::get<Brush>(brushEntry->contents).paint.get(), CAIRO_FILL_RULE_EVEN_ODD);
}

namespace {

// Leaves the context as it was found: cairo_save and cairo_restore keep its
// graphics state, and a copy keeps its path and current point, which the
// graphics state does not hold.
class ContextGuard {
public:
    explicit ContextGuard(cairo_t *context) : context_(context), path_(cairo_copy_path(context)) {
        cairo_save(context_);
        cairo_new_path(context_);
    }
    ContextGuard(const ContextGuard &) = delete;
    ContextGuard &operator=(const ContextGuard &) = delete;
    ~ContextGuard() {
        cairo_restore(context_);
        cairo_new_path(context_);
        if (path_ && path_->status == CAIRO_STATUS_SUCCESS)
            cairo_append_path(context_, path_.get());
    }

private:
    cairo_t *context_;
    PathRef path_;
};

}  // namespace

void drawOnDeviceContext(void *deviceContext, void (*draw)(DrawingSurface &, void *user),
                         void *user) {
    if (!deviceContext || !draw) return;
    auto *context = static_cast<cairo_t *>(deviceContext);
    const ContextGuard guard(context);
    CairoSurface surface(context);
    draw(surface, user);
}

void *objectForApplication(Object) { return reinterpret_cast<void *>(1); }

}  // namespace scope::drawing
