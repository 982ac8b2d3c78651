// The cursors: their readout from the screen's scales and traces, and their
// lines where the SDK draws the grid and a trace of the same value.
#include "apps/screen/cursors.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "apps/screen/pictures.h"
#include "tests/apps/viewer/pixels.h"

namespace {

using viewer::testing::Picture;
namespace probes = viewer::testing;
// Both canvases of the drawing test share this size with the layout, so a row in one picture is
// the same height on the screen in the other.
constexpr demo::PictureSize kSize{800, 600};

// Keyed by label, so the comparison ignores the order of the lines, and a repeated label would
// keep just its last value.
std::map<std::string, std::string> readout(const demo::CursorView &view) {
    std::map<std::string, std::string> values;
    for (const demo::SettingsLine &line : demo::cursorReadout(view))
        values[line.label] = line.value;
    return values;
}

demo::Trace flatTrace(uint16_t sample) {
    demo::Trace trace{};
    trace.fill(sample);
    return trace;
}

// CH1 at 0.5 V/div with its 0 V line at position 100 (sample 155); a
// millisecond a division with the trigger in the middle.
demo::CursorView baseView() {
    demo::CursorView view;
    view.time = {1e-3, 0.5};
    view.scales[0] = demo::ChannelScale{0.5, 100, 1};
    // In divisions from the left edge. With the trigger at half of ten divisions, 2.5 reads (2.5 -
    // 5) x 1 ms = -2.50 ms.
    view.cursors.time = {2.5, 7.5};
    view.cursors.volts[0] = {1, -0.5};
    return view;
}

// Each case changes the base view and compares the whole readout, so a missing line fails the case
// and so does an extra one. The empty maps rely on this to show that nothing is printed.
TEST(Cursors, ReadoutOfTimesVoltagesAndTheTraceAtEachTimeCursor) {
    struct Case {
        const char *name;
        // A plain function pointer, so the lambdas in the table can't capture; whatever a case
        // needs is built inside its own body.
        void (*set)(demo::CursorView &);
        std::map<std::string, std::string> expected;
    };
    const Case cases[] = {
        {"time cursors about the trigger",
         [](demo::CursorView &v) {
             v.cursors.timeShown = true;
             // A rising ramp: 155 (0 V) at the left, 251 (+1.5 V) at the right.
             demo::Trace ramp{};
             // Multiplying before dividing keeps the integer ramp from staying at 155 until its
             // last element. A quarter of the way along it has risen 24 counts, and 24 / 32 x 0.5
             // V is the +375 mV expected at T1; 72 counts at T2 make 1.125 V, shown as +1.12 V.
             for (std::size_t i = 0; i < ramp.size(); ++i)
                 ramp[i] = static_cast<uint16_t>(155 + 96 * i / (ramp.size() - 1));
             v.traces[0] = ramp;
         },
         {{"T1", "-2.50 ms"},
          {"T2", "+2.50 ms"},
          {"\xce\x94t", "+5.00 ms"},
          {"1/\xce\x94t", "200 Hz"},
          {"CH1 @T1", "+375 mV"},
          {"CH1 @T2", "+1.12 V"}}},
        {"no trigger on the screen: times from its left edge",
         [](demo::CursorView &v) {
             v.cursors.timeShown = true;
             // Without a trigger position the left edge is time zero: one division at 2 µs reads
             // +2.00 µs, and the half division between the cursors gives 1 µs, hence 1.00 MHz.
             v.time = {2e-6, std::nullopt};
             v.cursors.time = {1, 1.5};
         },
         {{"T1", "+2.00 \xc2\xb5s"},
          {"T2", "+3.00 \xc2\xb5s"},
          {"\xce\x94t", "+1.00 \xc2\xb5s"},
          {"1/\xce\x94t", "1.00 MHz"}}},
        {"a roll's thousand seconds a division: whole seconds, not kiloseconds",
         [](demo::CursorView &v) {
             v.cursors.timeShown = true;
             // The base cursors at 2.5 and 7.5 divisions become 2500 s and 7500 s. Their 5000 s
             // difference has a reciprocal of 0.0002 Hz, so the frequency needs the micro prefix
             // while the times take none.
             v.time = {1000, std::nullopt};
         },
         {{"T1", "+2500 s"},
          {"T2", "+7500 s"},
          {"\xce\x94t", "+5000 s"},
          {"1/\xce\x94t", "200 \xc2\xb5Hz"}}},
        {"time per division not known: divisions",
         [](demo::CursorView &v) {
             v.cursors.timeShown = true;
             // The trigger position stays set, yet the cursors read as plain divisions from the
             // left edge, and no 1/Δt line is expected because there is no time to invert.
             v.time = {std::nullopt, 0.5};
         },
         {{"T1", "2.50 div"}, {"T2", "7.50 div"}, {"\xce\x94t", "5.00 div (time/div not known)"}}},
        {"cursors on one place",
         [](demo::CursorView &v) {
             v.cursors.timeShown = true;
             // One division before the trigger, so both read -1.00 ms. The zero difference has no
             // reciprocal, and words take the place of a division by zero.
             v.cursors.time = {4, 4};
         },
         {{"T1", "-1.00 ms"},
          {"T2", "-1.00 ms"},
          {"\xce\x94t", "+0.00 s"},
          {"1/\xce\x94t", "none (no time between)"}}},
        {"a trace at the edge of its range reads over range",
         [](demo::CursorView &v) {
             v.cursors.timeShown = true;
             // By the scale alone 255 would be (255 - 155) / 32 x 0.5 V, about 1.56 V; the readout
             // must not present the end of the range as a measured voltage.
             v.traces[0] = flatTrace(255);
         },
         {{"T1", "-2.50 ms"},
          {"T2", "+2.50 ms"},
          {"\xce\x94t", "+5.00 ms"},
          {"1/\xce\x94t", "200 Hz"},
          {"CH1 @T1", "over range"},
          {"CH1 @T2", "over range"}}},
        {"the samples across the screen, where given, are read at the cursor",
         [](demo::CursorView &v) {
             v.cursors.timeShown = true;
             // A column holding an edge: its minimum and maximum pair says
             // nothing of the value at the cursor.
             demo::Trace edges{};
             for (std::size_t i = 0; i < edges.size(); ++i)
                 edges[i] = static_cast<uint16_t>(i % 2 ? 219 : 91);
             v.traces[0] = edges;
             v.shownSamples[0].assign(1000, 91);
             // T1 at 2.5 of 10 divisions falls on index 250 of 1000, the one sample at 219: 64
             // counts above 155, or +1.00 V. Its neighbours and T2's index 750 hold 91, which is
             // -1.00 V, so reading one sample off would show at T1.
             std::fill(v.shownSamples[0].begin() + 250, v.shownSamples[0].begin() + 251, 219);
         },
         {{"T1", "-2.50 ms"},
          {"T2", "+2.50 ms"},
          {"\xce\x94t", "+5.00 ms"},
          {"1/\xce\x94t", "200 Hz"},
          {"CH1 @T1", "+1.00 V"},
          {"CH1 @T2", "-1.00 V"}}},
        {"CH1's voltage cursors",
         [](demo::CursorView &v) { v.cursors.voltsShown[0] = true; },
         {{"CH1 V1", "+1.00 V"}, {"CH1 V2", "-500 mV"}, {"CH1 \xce\x94V", "-1.50 V"}}},
        {"voltage cursors of a channel not shown read nothing",
         [](demo::CursorView &v) { v.cursors.voltsShown[1] = true; },
         {}},
        {"nothing shown", [](demo::CursorView &) {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh view for each case, so no setting carries over from the one before.
        demo::CursorView view = baseView();
        c.set(view);
        EXPECT_EQ(readout(view), c.expected);
    }
}

TEST(Cursors, LinesLieOnTheGridAndOnATraceOfTheSameValue) {
    const demo::ScreenLayout layout = demo::screenLayout(kSize);
    const demo::Box &screen = layout.screen;
    demo::CursorView view = baseView();
    view.cursors.timeShown = true;
    view.cursors.voltsShown[0] = true;
    view.cursors.time = {3, 8};
    // +0.5 V on CH1: one division (32 counts) above its 0 V line.
    view.cursors.volts[0] = {0.5, -0.5};
    demo::PngCanvas canvas(kSize);
    demo::paintBackground(canvas.context(), demo::kScreenBackground);
    demo::drawGraticule(canvas.context(), layout.geometry);
    // The trace gets a canvas of its own because CH1's cursors are looked for in the same colour;
    // on one picture the two could not be told apart.
    demo::PngCanvas traceCanvas(kSize);
    demo::paintBackground(traceCanvas.context(), demo::kScreenBackground);
    demo::drawTrace(traceCanvas.context(), layout.geometry, flatTrace(155 + 32),
                    probes::kCh1Colour);
    // Drawn after the graticule, so the cursor lines at divisions 3 and 8 lie over the grid lines
    // there and their dashes can be counted.
    demo::drawCursors(canvas.context(), screen, view, demo::kScreenTraceColours);
    // Cairo may still hold pending drawing; both surfaces are flushed before their pixels are read
    // directly.
    cairo_surface_flush(cairo_get_target(canvas.context()));
    cairo_surface_flush(cairo_get_target(traceCanvas.context()));
    const Picture picture(cairo_get_target(canvas.context()));
    const Picture trace(cairo_get_target(traceCanvas.context()));

    const auto column = [&](double divisions) {
        return static_cast<int>(screen.left + divisions * screen.width / 10);
    };
    for (const double divisions : {3.0, 8.0}) {
        const auto rows =
            picture.rowsWith(column(divisions), static_cast<int>(screen.top),
                             static_cast<int>(screen.top + screen.height), demo::kTimeCursorColour);
        // The selected cursor (T1) in long dashes (four fifths), the other in
        // short ones (three fifths).
        const double share = static_cast<double>(rows.size()) / screen.height;
        // The bounds leave room around the nominal 0.8 and 0.6 for dashes cut off at the ends of
        // the screen.
        if (divisions == 3) {
            EXPECT_GT(share, 0.75);
        } else {
            EXPECT_GT(share, 0.5);
            EXPECT_LT(share, 0.7);
        }
    }
    const int middle = column(5.3);
    const auto traceRows =
        trace.rowsWith(middle, static_cast<int>(screen.top),
                       static_cast<int>(screen.top + screen.height), probes::kCh1Colour);
    ASSERT_FALSE(traceRows.empty());
    int cursorRow = -1;
    // Rows are searched from the top down, so the first match is V1 at +0.5 V, above V2 at -0.5 V.
    for (int y = static_cast<int>(screen.top); y < screen.top + screen.height; ++y) {
        int across = 0;
        for (int x = column(0.5); x < column(9.5); ++x)
            across += picture.is(x, y, probes::kCh1Colour) ? 1 : 0;
        // Half the width separates a dashed line from smaller marks in the same colour. Short
        // dashes covering three fifths of the nine divisions scanned still give about 0.54 of the
        // width.
        if (across > screen.width * 0.5) {
            cursorRow = y;
            break;
        }
    }
    EXPECT_NEAR(cursorRow, traceRows.front(), 1);
    // Back from the screen to the values.
    EXPECT_NEAR(
        demo::voltsAtY(screen, *view.scales[0], demo::voltageCursorY(screen, *view.scales[0], 0.7)),
        0.7, 1e-12);
    EXPECT_NEAR(demo::divisionsAtX(screen, demo::timeCursorX(screen, 6.25)), 6.25, 1e-12);
    // A place left of the screen is held at its edge instead of giving negative divisions.
    EXPECT_EQ(demo::divisionsAtX(screen, screen.left - 50), 0);
}

TEST(Cursors, WordsNameEachCursorOnce) {
    // The cast relies on the cursor ids running without gaps from 0 to kCursorCount - 1.
    for (std::size_t i = 0; i < demo::kCursorCount; ++i) {
        const auto id = static_cast<demo::CursorId>(i);
        EXPECT_EQ(demo::cursorFromWord(demo::cursorWord(id)), id);
        // Time cursors belong to no channel, so just the voltage cursors are taken apart into
        // channel and index and put together again.
        if (!demo::isTimeCursor(id)) {
            EXPECT_EQ(demo::voltageCursor(demo::cursorChannel(id), demo::cursorIndex(id)), id);
        }
    }
    EXPECT_FALSE(demo::cursorFromWord("t3"));
}

}  // namespace
