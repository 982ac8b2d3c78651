// Drawing at the limits: geometry, trace values, page sizes and coordinates
// at the edges of their types, on a cairo image surface under an arbitrary
// transformation and clip and on the recording surface. It drives the SDK's
// drawing exports and PageGDICalls, the typed drawing code behind them and
// the DrawingSurface backends' own operations directly.

#include <cairo.h>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "common/drawing/cairo_surface.h"
#include "common/drawing/drawing_surface.h"
#include "common/drawing/test_hooks.h"
#include "fuzz/support/fuzz_input.h"
#include "fuzz/support/fuzz_target.h"
#include "fuzz/support/guarded_buffer.h"
#include "scope/scopekit.h"
#include "scope/scopelink.h"
#include "scopekit/display/grid.h"
#include "scopekit/display/traces.h"
#include "scopelink/report/report_page.h"
#include "tests/kit/recording_surface.h"

namespace scope::fuzz {
namespace {

using drawing::DrawingSurface;
using drawing::Object;

// Edge values for coordinates, pen widths and font heights. The sixteen entries divide the 0x60
// byte values that coordinate() spends on them evenly, six bytes to an entry; a different length
// would skew the choice.
constexpr std::array<int32_t, 16> kCoordinates{
    0,          1,          -1,    2,      10,    63,         64,
    500,        1000,       32767, -32768, 65535, 0x7FFFFFFF, static_cast<int32_t>(0x80000000u),
    0x40000000, -0x40000000};

// Reads N numbers in index order, so the callers' structured bindings name them in the order the
// input holds them.
template <std::size_t N>
std::array<double, N> reals(FuzzInput &in) {
    std::array<double, N> values{};
    for (auto &value : values) value = in.real();
    return values;
}

// Scale factors of the context: mirrors, fractions and magnifications, and
// the singular and non-finite ones that put cairo into its error state. A
// context scaled down much further makes a long line one of millions of
// user-space pixels, each of them drawn, which takes its time rather than
// being wrong.
constexpr std::array<double, 9> kScaleFactors{
    1.0, 0.0625, 0.5, 2.0, 3.7, -1.0, 64.0, 0.0, std::numeric_limits<double>::quiet_NaN()};

// Used as an array index, so it relies on below() staying under its argument.
double scaleFactor(FuzzInput &in) { return kScaleFactors[in.below(kScaleFactors.size())]; }

// One byte picks the source of the value. Byte 0x4D is 77, and 77 % 16 = 13 selects the smallest
// 32-bit integer; bytes from 0x60 and from 0xC0 read two or four more bytes instead.
int32_t coordinate(FuzzInput &in) {
    const auto kind = in.byte();
    if (kind < 0x60) return kCoordinates[kind % kCoordinates.size()];
    // The remainder keeps the sign of the 16-bit value, so this gives -699 to 699, on or near the
    // larger canvases: 0x8000 is -32768 and becomes -568.
    if (kind < 0xC0) return static_cast<int16_t>(in.u16()) % 700;
    return static_cast<int32_t>(in.u32());
}

// An image surface with the input's size, transformation and clip.
class Canvas {
public:
    explicit Canvas(FuzzInput &in) {
        // Width and height are picked separately, so a surface can be empty in one direction and
        // 700 pixels long in the other.
        constexpr std::array<int, 5> kSides{0, 1, 16, 100, 700};
        const auto format = in.flag() ? CAIRO_FORMAT_ARGB32 : CAIRO_FORMAT_RGB24;
        const int width = kSides[in.below(kSides.size())];
        const int height = kSides[in.below(kSides.size())];
        surface_ = cairo_image_surface_create(format, width, height);
        context_ = cairo_create(surface_);
        // Each of the low six bits switches on one piece of setup, and its operands are read only
        // when the bit is set. A setup byte of 5 translates and then rotates, leaving scale, clip,
        // colour and line mode as they were.
        const auto setup = in.byte();
        if (setup & 1) {
            const auto [x, y] = reals<2>(in);
            cairo_translate(context_, x, y);
        }
        if (setup & 2) {
            // The first factor gets its own statement because C++ leaves the order in which
            // arguments are evaluated open. With both reads in one call the same input could mean
            // different scales under different compilers; the pairs of coordinates below are split
            // for the same reason.
            const double x = scaleFactor(in);
            cairo_scale(context_, x, scaleFactor(in));
        }
        if (setup & 4) cairo_rotate(context_, in.real());
        if (setup & 8) {
            const auto [x, y, w, h] = reals<4>(in);
            // The transformation is already in place here, so the clip rectangle is given in
            // transformed user space and may be rotated, mirrored or degenerate.
            cairo_rectangle(context_, x, y, w, h);
            cairo_clip(context_);
        }
        if (setup & 16) {
            const auto [r, g, b, a] = reals<4>(in);
            cairo_set_source_rgba(context_, r, g, b, a);
        }
        // This switch is not part of the cairo context and outlives the canvas, which is why the
        // destructor has to set it back.
        if (setup & 32) drawing::setDirectPixelLines(false);
    }
    ~Canvas() {
        // Done whether or not the setup cleared it, so that one input cannot change how the next
        // one draws.
        drawing::setDirectPixelLines(true);
        cairo_destroy(context_);
        cairo_surface_destroy(surface_);
    }
    // The canvas owns one reference to the surface and one to the context; a copy would release
    // both twice.
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    cairo_t *context() const { return context_; }

private:
    cairo_surface_t *surface_;
    cairo_t *context_;
};

// The order of the pointers in the list decides which input word lands in which field. Nothing
// ties the margins to the size, so left and right together may exceed the width.
PanelGeometry geometryFrom(FuzzInput &in) {
    PanelGeometry geometry{};
    for (uint16_t *field : {&geometry.width, &geometry.height, &geometry.leftMargin,
                            &geometry.rightMargin, &geometry.topMargin, &geometry.bottomMargin})
        *field = in.word();
    return geometry;
}

// Gives 0 to 39 arbitrary bytes, so the text can be empty, hold embedded zeros or be invalid
// UTF-8.
std::string textFrom(FuzzInput &in) {
    std::string text(in.below(40), ' ');
    for (auto &character : text) character = static_cast<char>(in.byte());
    return text;
}

// Besides usable names the list has an empty one and one that should match no installed font.
constexpr std::array<const char *, 5> kFaces{"Arial Bold Italic", "Times New Roman Bold Italic", "",
                                             "Arial", "no such face at all"};

// The operations of one surface, with the objects it handed out. A surface
// that only knows its own objects (the recording one) is given no others.
class SurfaceProgram {
public:
    // Keeps a reference only, so the surface must outlive the program.
    SurfaceProgram(DrawingSurface &surface, bool acceptsForeignObjects)
        : surface_(surface), foreign_(acceptsForeignObjects) {}

    // Runs one operation, chosen by a number from 0 to 12; 12 falls to the default and goes to the
    // typed drawing code. The operands are read as the operation needs them, so its length in the
    // input varies.
    void step(FuzzInput &in) {
        switch (in.below(13)) {
        case 0: {
            // Half of the styles are 0 or 2, the other half any 32-bit value cast to the enum.
            const auto style =
                in.flag() ? static_cast<int32_t>(2 * in.below(2)) : static_cast<int32_t>(in.u32());
            const int32_t width = coordinate(in);
            add(Kind::Pen,
                surface_.createPen(static_cast<drawing::PenStyle>(style), width, in.u32()));
            break;
        }
        case 1: {
            const int32_t height = coordinate(in);
            add(Kind::Font, surface_.createFont(height, kFaces[in.below(kFaces.size())]));
            break;
        }
        case 2: add(Kind::Brush, surface_.createSolidBrush(in.u32())); break;
        case 3: {
            std::array<drawing::Point, 4> corners{};
            // Reading both coordinates in one expression is fine here: a braced list is evaluated
            // from left to right, so x comes before y.
            for (auto &corner : corners) corner = {coordinate(in), coordinate(in)};
            add(Kind::Region, surface_.createPolygonRegion(corners));
            break;
        }
        case 4:
            if (Object object = pick(in, {Kind::Pen, Kind::Font})) surface_.select(object);
            break;
        case 5:
            // The entry stays in objects_ after the deletion, so later steps can select, fill with
            // or delete the same handle again.
            if (Object object = pick(in, kAnyKind)) surface_.deleteObject(object);
            break;
        case 6: {
            const int32_t x = coordinate(in);
            surface_.moveTo(x, coordinate(in));
            break;
        }
        case 7: {
            const int32_t x = coordinate(in);
            surface_.lineTo(x, coordinate(in));
            break;
        }
        case 8: {
            const int32_t left = coordinate(in), top = coordinate(in), right = coordinate(in);
            surface_.rectangle(left, top, right, coordinate(in));
            break;
        }
        case 9: surface_.textExtent(textFrom(in)); break;
        case 10: {
            const int32_t x = coordinate(in), y = coordinate(in);
            surface_.textOut(x, y, textFrom(in));
            break;
        }
        case 11: {
            Object region = pick(in, {Kind::Region});
            Object brush = pick(in, {Kind::Brush});
            // Both picks are made before the test, so the second one reads its input even when no
            // region was found.
            if (region && brush) surface_.fillRegion(region, brush);
            break;
        }
        default: drawTyped(in); break;
        }
    }

private:
    enum class Kind { Pen, Font, Brush, Region };
    static constexpr std::initializer_list<Kind> kAnyKind{Kind::Pen, Kind::Font, Kind::Brush,
                                                          Kind::Region};
    // The kind is remembered beside the handle because pick() filters by it for surfaces that
    // accept only fitting objects.
    struct Created {
        Kind kind;
        Object object;
    };

    void add(Kind kind, Object object) {
        // Failed creations are not recorded, so a null from pick() means that nothing fitted.
        if (object) objects_.push_back({kind, object});
    }
    // One of the surface's objects, deleted ones included. A surface that
    // takes any handle gets one of any kind, and now and then a handle that
    // is none of its objects; the others get one of the kinds the operation
    // takes.
    Object pick(FuzzInput &in, std::initializer_list<Kind> kinds) {
        // One pick in eight on a surface that takes foreign handles. Setting the lowest bit keeps
        // the made-up handle from being null, which the callers would skip: an input value of 0
        // becomes handle 1.
        if (foreign_ && in.below(8) == 0) return reinterpret_cast<Object>(uintptr_t{in.u32()} | 1u);
        std::vector<Object> fitting;
        for (const Created &created : objects_) {
            // With foreign_ set the kind test is bypassed, so a brush may be selected or a pen
            // passed as a region.
            if (foreign_ || std::find(kinds.begin(), kinds.end(), created.kind) != kinds.end())
                fitting.push_back(created.object);
        }
        // Returns before below() would be asked for a number under zero.
        if (fitting.empty()) return nullptr;
        return fitting[in.below(static_cast<uint32_t>(fitting.size()))];
    }
    void drawTyped(FuzzInput &in) {
        // Read before the case is chosen, so the report page consumes these words too although it
        // takes no geometry.
        const PanelGeometry geometry = geometryFrom(in);
        switch (in.below(4)) {
        case 0: display::drawGrid(surface_, geometry); break;
        case 1: {
            // Sized by the display code's own constant, so the trace has the length drawTrace
            // works on.
            std::array<uint16_t, display::kTraceLength> trace{};
            fillSamples(in, trace);
            const TraceColor color{in.word(), in.word(), in.word()};
            display::drawTrace(surface_, geometry, display::traceStyleOf(in.word()), trace, color);
            break;
        }
        case 2: {
            std::array<uint16_t, display::kXyPairs> xs{};
            std::array<uint16_t, display::kXyPairs> ys{};
            fillSamples(in, xs);
            fillSamples(in, ys);
            display::drawXyPlot(surface_, geometry, display::traceStyleOf(in.word()), xs, ys);
            break;
        }
        default: {
            const int32_t width = coordinate(in);
            report::drawReportPage(surface_, width, coordinate(in));
            break;
        }
        }
    }

    DrawingSurface &surface_;
    bool foreign_;
    std::vector<Created> objects_;
};

void runSurface(FuzzInput &in, DrawingSurface &surface, bool acceptsForeignObjects) {
    SurfaceProgram program(surface, acceptsForeignObjects);
    // Ends at the call limit or when the input runs out, whichever comes first; an exhausted input
    // would otherwise go on choosing operations without any new bytes behind them.
    for (int n = 0; n < kMaxCalls && !in.exhausted(); ++n) program.step(in);
}

// The drawing exports, each on the context with its buffers between canaries.
void runExports(FuzzInput &in, cairo_t *context) {
    for (int n = 0; n < kMaxCalls && !in.exhausted(); ++n) {
        // Built anew for each call, so the canaries around it belong to this call and damage can
        // be put down to it.
        GuardedBuffer<PanelGeometry> geometry(1, "drawing geometry");
        *geometry.data() = geometryFrom(in);
        switch (in.below(4)) {
        case 0: sdMainPanelDrawGrid(context, geometry.data()); break;
        case 1: {
            // The buffers have the element counts the export works on, so an access past the end
            // leaves the buffer instead of landing in slack space.
            GuardedBuffer<uint16_t> trace(instrument::kTraceValues, "sdDisplayData trace");
            fillSamples(in, trace.span());
            GuardedBuffer<TraceColor> color(1, "sdDisplayData color");
            *color.data() = {in.word(), in.word(), in.word()};
            sdDisplayData(context, geometry.data(), in.slot(), trace.data(), color.data());
            break;
        }
        case 2: {
            GuardedBuffer<uint16_t> xs(instrument::kRollValues, "sdDisplayDataXYMode xs");
            GuardedBuffer<uint16_t> ys(instrument::kRollValues, "sdDisplayDataXYMode ys");
            fillSamples(in, xs.span());
            fillSamples(in, ys.span());
            sdDisplayDataXYMode(context, geometry.data(), in.slot(), xs.data(), ys.data());
            break;
        }
        default: {
            const int32_t width = coordinate(in);
            PageGDICalls(context, width, coordinate(in));
            break;
        }
        }
    }
}

}  // namespace
}  // namespace scope::fuzz

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, std::size_t size) {
    using namespace scope::fuzz;
    // The canvas is built for all three modes, so the mode is read after its setup bytes. It is
    // declared outside the switch and therefore outlives the CairoSurface that draws on its
    // context.
    FuzzInput in(data, size);
    const Canvas canvas(in);
    switch (in.below(3)) {
    case 0: {
        scope::drawing::CairoSurface surface(canvas.context());
        runSurface(in, surface, true);
        break;
    }
    case 1: {
        scope::test::RecordingSurface surface(static_cast<int32_t>(in.byte()));
        // The recording surface gets only handles it created itself, hence false; the cairo
        // surface above also gets foreign and made-up ones.
        runSurface(in, surface, false);
        break;
    }
    default: runExports(in, canvas.context()); break;
    }
    return 0;
}
