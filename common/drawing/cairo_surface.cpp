#include "common/drawing/cairo_surface.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <utility>

#include "common/drawing/ansi_text.h"
#include "common/drawing/line_runs.h"
#include "common/drawing/test_hooks.h"

namespace scope::drawing {
namespace {

constexpr int32_t kDefaultCellHeight = 16;
constexpr Colour kWhite = rgb(255, 255, 255);

// The lowest byte is red, then green, then blue: 0x0000FF gives red 1.0 and nothing else.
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

// cairo holds device coordinates as 24.8 fixed-point numbers, within 2^23
// of the origin, and wraps what lies beyond. Drawing keeps within a quarter
// of that, which leaves room for the surface's device offset and scale; on
// an unbounded recording surface it is the only bound there is.
constexpr double kDeviceReach = double{1 << 21};

// The user-space box around the device-space square within kDeviceReach.
UserBox userBoxOfDeviceReach(cairo_t *context) {
    UserBox box{INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const double cornerX : {-kDeviceReach, kDeviceReach}) {
        for (const double cornerY : {-kDeviceReach, kDeviceReach}) {
            double x = cornerX, y = cornerY;
            cairo_device_to_user(context, &x, &y);
            box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
                   std::max(box.bottom, y)};
        }
    }
    return box;
}

// The pixels that can show through the clip, with a pixel to spare on each
// side, within cairo's reach.
PixelBounds clipBounds(cairo_t *context, const UserBox &reach) {
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    cairo_clip_extents(context, &x1, &y1, &x2, &y2);
    x1 = std::max(x1, reach.left);
    y1 = std::max(y1, reach.top);
    x2 = std::min(x2, reach.right);
    y2 = std::min(y2, reach.bottom);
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
    if (!font || utf8.empty() || utf8.size() > static_cast<std::size_t>(INT_MAX)) return {};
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

// FreeType sizes glyphs up to 65535 pixels. cairo puts a font any larger
// into an error state, in which it measures and draws nothing, and loses
// the font's memory on the way; such a font is not asked for at all.
constexpr double kLargestGlyphPixels = 65535;

// The most the matrix stretches any direction: its larger singular value.
double largestStretch(const cairo_matrix_t &m) {
    const double squares = m.xx * m.xx + m.xy * m.xy + m.yx * m.yx + m.yy * m.yy;
    const double determinant = m.xx * m.yy - m.xy * m.yx;
    const double spread =
        std::sqrt(std::max(0.0, squares * squares - 4 * determinant * determinant));
    return std::sqrt((squares + spread) / 2);
}

// The context's source, or black where the context is in error: cairo makes
// a new error pattern for each question asked of such a context and never
// releases it.
PatternRef sourceOf(cairo_t *context) {
    if (cairo_status(context) != CAIRO_STATUS_SUCCESS) return solidPaint(rgb(0, 0, 0));
    return PatternRef(cairo_pattern_reference(cairo_get_source(context)));
}

// The paint of a dotted pen's pattern along x (or y): the pen's colour from
// `origin` for kDotRun units, nothing for the next kDotRun, and so on. A
// period shorter than a device pixel leaves each pixel a sample of the
// pattern at no phase in particular (and cairo cannot render such a
// gradient): then the paint is the pattern's average, the pen's colour at
// half its opacity.
PatternRef dashPaint(cairo_t *context, cairo_pattern_t *paint, bool alongX, double origin) {
    double r = 0, g = 0, b = 0, a = 0;
    cairo_pattern_get_rgba(paint, &r, &g, &b, &a);
    constexpr double kPeriod = 2 * kDotRun;
    double periodX = alongX ? kPeriod : 0, periodY = alongX ? 0 : kPeriod;
    cairo_user_to_device_distance(context, &periodX, &periodY);
    if (!(std::hypot(periodX, periodY) >= 1))
        return PatternRef(cairo_pattern_create_rgba(r, g, b, a / 2));
    PatternRef gradient(alongX ? cairo_pattern_create_linear(origin, 0, origin + kPeriod, 0)
                               : cairo_pattern_create_linear(0, origin, 0, origin + kPeriod));
    cairo_pattern_add_color_stop_rgba(gradient.get(), 0, r, g, b, a);
    cairo_pattern_add_color_stop_rgba(gradient.get(), 0.5, r, g, b, a);
    cairo_pattern_add_color_stop_rgba(gradient.get(), 0.5, r, g, b, 0);
    cairo_pattern_add_color_stop_rgba(gradient.get(), 1, r, g, b, 0);
    cairo_pattern_set_extend(gradient.get(), CAIRO_EXTEND_REPEAT);
    return gradient;
}

bool within(const UserBox &box, Point point) {
    return point.x >= box.left && point.x <= box.right && point.y >= box.top &&
           point.y <= box.bottom;
}

using Vertex = std::array<double, 2>;

// The polygon cut to the box one side at a time. A point within the box
// keeps its winding number, so the fill within the box is the same under
// either fill rule.
std::vector<Vertex> cutToBox(std::vector<Vertex> polygon, const UserBox &box) {
    struct Side {
        std::size_t axis;
        double limit;
        bool keepBelow;
    };
    const std::array<Side, 4> sides{
        {{0, box.left, false}, {0, box.right, true}, {1, box.top, false}, {1, box.bottom, true}}};
    for (const Side &side : sides) {
        const auto inside = [&side](const Vertex &v) {
            return side.keepBelow ? v[side.axis] <= side.limit : v[side.axis] >= side.limit;
        };
        std::vector<Vertex> kept;
        for (std::size_t i = 0; i < polygon.size(); ++i) {
            const Vertex &a = polygon[i];
            const Vertex &b = polygon[(i + 1) % polygon.size()];
            if (inside(a)) kept.push_back(a);
            if (inside(a) == inside(b)) continue;
            const std::size_t other = 1 - side.axis;
            const double t = (side.limit - a[side.axis]) / (b[side.axis] - a[side.axis]);
            Vertex cut{};
            cut[side.axis] = side.limit;
            cut[other] = a[other] + t * (b[other] - a[other]);
            kept.push_back(cut);
        }
        polygon = std::move(kept);
    }
    return polygon;
}

// Numbers start at 1, as add passes the size after the push, so no object has the null handle.
Object handleOf(std::size_t number) {
    return reinterpret_cast<Object>(static_cast<uintptr_t>(number));
}

}  // namespace

CairoSurface::CairoSurface(cairo_t *context)
    : context_(context),
      contextSource_(sourceOf(context)),
      reach_(userBoxOfDeviceReach(context)),
      bounds_(clipBounds(context, reach_)),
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

// Entries are appended and not erased, so a handle's number stays valid and is not reused. Growth
// can move the entries, though: a pointer from find must not be kept across a call to add.
Object CairoSurface::add(Kind kind, Contents contents, bool contextOwn) {
    entries_.push_back({kind, contextOwn, false, std::move(contents)});
    return handleOf(entries_.size());
}

CairoSurface::Entry *CairoSurface::find(Object object) {
    const auto number = reinterpret_cast<uintptr_t>(object);
    if (number == 0 || number > entries_.size()) return nullptr;
    return &entries_[number - 1];
}

// A deleted object that is still selected counts as live here, since its contents remain until it
// is deselected.
CairoSurface::Entry *CairoSurface::findLive(Object object, Kind kind) {
    Entry *entry = find(object);
    if (!entry || entry->kind != kind || std::holds_alternative<std::monostate>(entry->contents))
        return nullptr;
    return entry;
}

Object *CairoSurface::selectionOf(Kind kind) {
    switch (kind) {
    case Kind::Pen: return &pen_;
    case Kind::Brush: return &brush_;
    case Kind::Font: return &font_;
    case Kind::Region: return nullptr;
    }
    return nullptr;
}

void CairoSurface::releaseIfDeleted(Object object) {
    if (Entry *entry = find(object); entry && entry->deleted) entry->contents = std::monostate{};
}

Object CairoSurface::createPen(PenStyle style, int32_t, Colour colour) {
    const PenStyle drawn = style == PenStyle::Dot ? PenStyle::Dot : PenStyle::Solid;
    PatternRef paint = solidPaint(colour);
    // Read before the paint is moved into the pen, which leaves this handle empty.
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

// Returns the object it replaces, so that the caller can select it again. Null means that nothing
// changed: the handle is unknown, deleted or a region.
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

// Unknown handles, the initial objects and repeated deletions are ignored. A selected object is
// only marked; its contents go when select replaces it.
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
    cairo_matrix_t glyphMatrix;
    cairo_matrix_multiply(&glyphMatrix, &fontMatrix, &deviceMatrix);
    ScaledFontRef scaled;
    if (!(largestStretch(glyphMatrix) > kLargestGlyphPixels)) {
        const FontOptionsRef options = textOptions(context_);
        scaled.reset(cairo_scaled_font_create(matched.face.get(), &fontMatrix, &deviceMatrix,
                                              options.get()));
    }
    return {std::move(scaled), wholePixels(em * cell.heightPerEm),
            wholePixels(em * cell.ascentPerEm)};
}

void CairoSurface::fill(cairo_pattern_t *paint, cairo_fill_rule_t rule) {
    handOverDirect();
    cairo_set_source(context_, paint);
    cairo_set_antialias(context_, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(context_, CAIRO_OPERATOR_OVER);
    cairo_set_fill_rule(context_, rule);
    cairo_fill(context_);
}

// Consecutive lines of one paint share a single fill; a change of paint flushes the earlier ones
// to keep the painting order. The reference keeps the paint alive if its pen is deleted meanwhile,
// and so also keeps its address from being reused by a new paint that would compare equal.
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
    // Under the winding rule a pixel crossed by two lines is still painted; the even-odd rule
    // would leave a hole there.
    fill(linePaint_.get(), CAIRO_FILL_RULE_WINDING);
    linePaint_.reset();
}

void CairoSurface::handOverDirect() {
    if (direct_) direct_->handOver();
}

void CairoSurface::paintLine(const Pen &pen, Point from, Point to, uint64_t &patternPosition) {
    const bool dotted = pen.style == PenStyle::Dot;
    if (direct_ && pen.opaquePixel) {
        finishLines();
        patternPosition = direct_->drawLine(*pen.opaquePixel, dotted, patternPosition, from, to);
        return;
    }
    startLines(pen.paint.get());
    const uint64_t start = patternPosition;
    const LinePlan plan = planLine(from.x, from.y, to.x, to.y, bounds_);
    patternPosition = (start + plan.length) % (2 * kDotRun);
    if (!plan.steps) return;
    const bool straight = from.x == to.x || from.y == to.y;
    if (straight && !dotted) return addStraightRun(plan, plan.steps->first, plan.steps->last);
    if (stepsToWalk(plan) > kLongestWalkedLine) return addBand(plan, pen, start);
    if (straight) return addDashes(plan, start);
    countLineSteps(stepsToWalk(plan));
    walkLine(plan, [&](int32_t x, int32_t y, uint64_t step) {
        if (dotted && !dotPatternMarks(start + step)) return;
        if (const auto run = lineRuns_.add(x, y)) addRun(*run);
    });
}

void CairoSurface::addStraightRun(const LinePlan &plan, int64_t first, int64_t last) {
    const LineSteps &line = *plan.steps;
    const int64_t major = line.major0 + line.majorSign * first;
    const int64_t x = plan.xMajor ? major : line.minor0;
    const int64_t y = plan.xMajor ? line.minor0 : major;
    const int64_t stepX = plan.xMajor ? line.majorSign : 0;
    const int64_t stepY = plan.xMajor ? 0 : line.majorSign;
    countLineSteps(1);
    lineRuns_.addStraight(x, y, stepX, stepY, static_cast<uint64_t>(last - first + 1),
                          [&](const PixelRun &run) { addRun(run); });
}

// The marked steps of a dotted horizontal or vertical line, one run each.
void CairoSurface::addDashes(const LinePlan &plan, uint64_t patternStart) {
    const int64_t first = plan.steps->first;
    DashSplitter dashes(patternStart, first);
    dashes.split(first, plan.steps->last - first + 1, [&](int64_t from, int64_t count) {
        addStraightRun(plan, from, from + count - 1);
    });
}

// A solid band joins the pen's other lines in their fill; a dotted one is
// filled on its own, with the pattern as a paint along the line's major axis.
void CairoSurface::addBand(const LinePlan &plan, const Pen &pen, uint64_t patternStart) {
    countLineSteps(1);
    const LineBand band = bandOf(plan, patternStart);
    const bool dotted = pen.style == PenStyle::Dot;
    if (dotted) finishLines();
    cairo_move_to(context_, band.corners[0][0], band.corners[0][1]);
    for (std::size_t i = 1; i < band.corners.size(); ++i)
        cairo_line_to(context_, band.corners[i][0], band.corners[i][1]);
    cairo_close_path(context_);
    if (!dotted) return;
    fill(dashPaint(context_, pen.paint.get(), plan.xMajor, band.patternOrigin).get(),
         CAIRO_FILL_RULE_WINDING);
}

// A shape with a corner beyond cairo's reach would wrap around: it is cut
// to the bounds, which changes nothing that can show. Shapes within reach
// are left whole, as cutting moves the ends of their edges, and with them
// cairo's rounding.
UserBox CairoSurface::boundsBox() const {
    return {double(bounds_.left), double(bounds_.top), double(bounds_.right + 1),
            double(bounds_.bottom + 1)};
}

UserBox CairoSurface::cutToBounds(const UserBox &box) const {
    const UserBox limits = boundsBox();
    return {std::max(box.left, limits.left), std::max(box.top, limits.top),
            std::min(box.right, limits.right), std::min(box.bottom, limits.bottom)};
}

void CairoSurface::moveTo(int32_t x, int32_t y) {
    position_ = {x, y};
    patternPosition_ = 0;
}

// The pattern position carries over from one call to the next, so dots run evenly round the
// corners of a joined line until moveTo or a pen selection restarts them.
void CairoSurface::lineTo(int32_t x, int32_t y) {
    paintLine(selectedPen(), position_, {x, y}, patternPosition_);
    position_ = {x, y};
}

void CairoSurface::drawLines(std::span<const LineSegment> lines, LineSetUse use) {
    const Pen &pen = selectedPen();
    if (!direct_ || !pen.opaquePixel || lines.empty()) return DrawingSurface::drawLines(lines, use);
    finishLines();
    const bool dotted = pen.style == PenStyle::Dot;
    if (use == LineSetUse::Repeated) {
        direct_->drawLines(*pen.opaquePixel, dotted, lines);
    } else {
        direct_->drawSegments(*pen.opaquePixel, dotted, lines);
    }
    const LineSegment &last = lines.back();
    position_ = last.to;
    patternPosition_ = lineLength(last.from.x, last.from.y, last.to.x, last.to.y) % (2 * kDotRun);
}

void CairoSurface::rectangle(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    const int64_t width = int64_t{right} - left;
    const int64_t height = int64_t{bottom} - top;
    if (width == 0 || height == 0) return;

    finishLines();
    if (width > 2 && height > 2) {
        UserBox interior{left + 1.0, top + 1.0, right - 1.0, bottom - 1.0};
        if (!within(reach_, {left, top}) || !within(reach_, {right, bottom}))
            interior = cutToBounds(interior);
        cairo_rectangle(context_, interior.left, interior.top,
                        std::max(0.0, interior.right - interior.left),
                        std::max(0.0, interior.bottom - interior.top));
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

// Lays the text out with the same function as textOut, so the measured width matches the advances
// drawn; the height is the font's cell whatever the text.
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
    std::vector<Vertex> polygon;
    for (const Point corner : corners) polygon.push_back({double(corner.x), double(corner.y)});
    if (!std::all_of(corners.begin(), corners.end(),
                     [this](Point corner) { return within(reach_, corner); }))
        polygon = cutToBox(std::move(polygon), boundsBox());
    for (std::size_t i = 0; i < polygon.size(); ++i) {
        if (i == 0)
            cairo_move_to(context_, polygon[i][0], polygon[i][1]);
        else
            cairo_line_to(context_, polygon[i][0], polygon[i][1]);
    }
    if (!polygon.empty()) cairo_close_path(context_);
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
        // The matrix has to be back before the path is appended, since the copy holds user-space
        // coordinates of the original matrix. cairo_restore leaves the drawing's path in place, so
        // that is cleared first.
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
    // Declared after the guard and so destroyed before it: the surface paints its last lines while
    // the drawing state still applies, and the guard then restores the context.
    CairoSurface surface(context);
    draw(surface, user);
}

// Gives the same non-null value for every argument, null included, so the result cannot be turned
// back into a handle.
void *objectForApplication(Object) { return reinterpret_cast<void *>(1); }

}  // namespace scope::drawing
