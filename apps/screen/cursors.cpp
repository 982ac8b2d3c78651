/*
 * Turns cursor settings into places on the screen, readout lines and cairo drawing. Time cursors
 * are held in divisions from the left edge and voltage cursors in volts, so a cursor keeps its
 * meaning when the window is resized, and pixels are worked out at the time of drawing. The
 * readout and the drawing both start from one view holding the cursors, scales, traces and
 * samples, and both leave out voltage cursors of a channel without a scale. Names, order and
 * numbering come from one table that follows the cursor enumeration.
 */
#include "apps/screen/cursors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>

#include "apps/screen/pictures.h"

namespace demo {
namespace {

// The number of sample positions over the screen's height: 256 for samples 0 to 255.
constexpr double kPositions = SCOPE_SAMPLE_MAX + 1;
// Trace and sample values from here up mark a place with nothing drawn; they must not be averaged
// or converted to volts.
constexpr uint16_t kFirstGapValue = 300;
// Dashed, so that no cursor passes for a trace; the selected one in long
// dashes two pixels wide.
constexpr double kDashes[] = {6, 4};
constexpr double kSelectedDashes[] = {12, 3};
constexpr const char *kDelta = "\xce\x94";  // Δ

struct CursorName {
    CursorId id;
    const char *word;
    const char *label;  // on the screen and in the readout
};
// The rows must stay in the order of CursorId, because nameOf uses the id's number as the index.
// V1 and V2 appear twice as labels, so a lookup by text has to use `word`, which is unique.
constexpr CursorName kCursorNames[kCursorCount] = {
    {CursorId::T1, "t1", "T1"},        {CursorId::T2, "t2", "T2"},
    {CursorId::Ch1V1, "ch1-v1", "V1"}, {CursorId::Ch1V2, "ch1-v2", "V2"},
    {CursorId::Ch2V1, "ch2-v1", "V1"}, {CursorId::Ch2V2, "ch2-v2", "V2"},
};

const CursorName &nameOf(CursorId id) { return kCursorNames[static_cast<std::size_t>(id)]; }

void setColour(cairo_t *context, Rgb colour) {
    cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0);
}

// A line's centre on whole pixels: a one-pixel line on the pixel's middle,
// a two-pixel one on its far edge, so that both are crisp.
double crisp(double place, bool selected) { return std::floor(place) + (selected ? 1 : 0.5); }

struct Prefix {
    double scale;
    const char *name;
};
// Sorted from large to small, as withUnit takes the first prefix that fits. kWholeUnit is the
// index of the row without a prefix and has to move with it.
constexpr Prefix kPrefixes[] = {{1e6, "M"},  {1e3, "k"},         {1, ""},
                                {1e-3, "m"}, {1e-6, "\xc2\xb5"}, {1e-9, "n"}};
// Seconds go no higher than whole seconds: "2500 s", not "2.50 ks".
constexpr std::size_t kWholeUnit = 2;

// Picks a prefix, then the decimals that leave three significant figures: 0.035 V becomes 35 with
// "m" and one decimal, so "+35.0 mV". `largest` is the index of the first prefix allowed, which
// lets seconds skip M and k.
std::string withUnit(double value, const char *unit, bool sign, std::size_t largest = 0) {
    const double size = std::fabs(value);
    const Prefix *prefix = &kPrefixes[kWholeUnit];
    // Zero fits no prefix and stays in the whole unit. Any other size starts from the smallest
    // prefix, so a value below 1e-9 is still shown in "n".
    if (size > 0) {
        prefix = &kPrefixes[std::size(kPrefixes) - 1];
        for (const Prefix &p : std::span(kPrefixes).subspan(largest)) {
            // The small tolerance catches values that arithmetic left a hair under a step:
            // 0.9999999995 V reads "1.00 V", not "1000 mV".
            if (size >= p.scale * (1 - 1e-9)) {
                prefix = &p;
                break;
            }
        }
    }
    const double scaled = value / prefix->scale;
    // The limits lie where rounding would add a digit: 9.996 with two decimals would print as
    // "10.00", so it gets one decimal and prints as "10.0".
    const int decimals = std::fabs(scaled) >= 99.95 ? 0 : std::fabs(scaled) >= 9.995 ? 1 : 2;
    char text[40];
    std::snprintf(text, sizeof text, sign ? "%+.*f %s%s" : "%.*f %s%s", decimals, scaled,
                  prefix->name, unit);
    return text;
}

std::string divisionsText(double divisions) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f div", divisions);
    return text;
}

// The trace's value at a time cursor: the mean of the minimum and maximum
// pair of its column; none over a gap.
std::optional<uint16_t> traceValueAt(const Trace &trace, double divisions) {
    const double across = std::clamp(divisions / kCursorDivisionsAcross, 0.0, 1.0);
    const auto pairs = static_cast<std::size_t>(SCOPE_TRACE_VALUES / 2);
    // At the right edge `across` is 1 and the product equals the number of pairs, one past the
    // end, so it is held at the last pair.
    const auto pair =
        std::min(static_cast<std::size_t>(across * static_cast<double>(pairs)), pairs - 1);
    const uint16_t low = trace[2 * pair], high = trace[2 * pair + 1];
    if (low >= kFirstGapValue || high >= kFirstGapValue) return std::nullopt;
    // Adding 1 before halving rounds a half upwards: 100 and 103 give 102.
    return static_cast<uint16_t>((low + high + 1) / 2);
}

std::optional<uint16_t> sampleAt(std::span<const uint16_t> samples, double divisions) {
    const double across = std::clamp(divisions / kCursorDivisionsAcross, 0.0, 1.0);
    // `samples` must not be empty, or size() - 1 would wrap to a huge index; traceReading checks
    // this before calling. The limit also keeps a cursor at the right edge on the last sample.
    const auto index = std::min(
        static_cast<std::size_t>(across * static_cast<double>(samples.size())), samples.size() - 1);
    if (samples[index] >= kFirstGapValue) return std::nullopt;
    return samples[index];
}

std::string traceReading(const Trace &trace, std::span<const uint16_t> shown,
                         const ChannelScale &scale, double divisions) {
    // Real samples are preferred; the trace's column is the stand-by when the window's samples are
    // not known.
    const std::optional<uint16_t> value =
        shown.empty() ? traceValueAt(trace, divisions) : sampleAt(shown, divisions);
    if (!value) return "no sample";
    // At either limit the converter may have clipped, so a voltage would be no more than a bound
    // on the signal.
    if (*value >= SCOPE_SAMPLE_MAX || *value <= SCOPE_SAMPLE_MIN) return "over range";
    return formatSignedVolts(scale.volts(*value));
}

void timeLines(const CursorView &view, std::vector<SettingsLine> &lines) {
    const Cursors &c = view.cursors;
    std::array<std::optional<double>, 2> seconds;
    for (std::size_t i = 0; i < 2; ++i) {
        seconds[i] = cursorSeconds(view.time, c.time[i]);
        lines.push_back({nameOf(i == 0 ? CursorId::T1 : CursorId::T2).label,
                         seconds[i] ? formatSignedSeconds(*seconds[i]) : divisionsText(c.time[i]),
                         std::nullopt});
    }
    const std::string delta = std::string(kDelta) + "t";
    // Without a time per division the distance can still be given in divisions, but an inverse in
    // hertz cannot, so that line is dropped.
    if (!seconds[0] || !seconds[1]) {
        lines.push_back(
            {delta, divisionsText(c.time[1] - c.time[0]) + " (time/div not known)", std::nullopt});
    } else {
        const double span = *seconds[1] - *seconds[0];
        lines.push_back({delta, formatSignedSeconds(span), std::nullopt});
        // The span is signed in the line above but its size counts here, as T2 may lie left of T1.
        // Cursors at 2.5 and 7.5 divisions with 1 ms/div are 5 ms apart and give "200 Hz"; equal
        // times would divide by zero and get words instead.
        lines.push_back(
            {"1/" + delta,
             span == 0 ? "none (no time between)" : withUnit(1 / std::fabs(span), "Hz", false),
             std::nullopt});
    }
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel) {
        if (!view.traces[channel] || !view.scales[channel]) continue;
        for (std::size_t i = 0; i < 2; ++i) {
            lines.push_back({std::string(kChannelNames[channel]) + " @" +
                                 nameOf(i == 0 ? CursorId::T1 : CursorId::T2).label,
                             traceReading(*view.traces[channel], view.shownSamples[channel],
                                          *view.scales[channel], c.time[i]),
                             channel});
        }
    }
}

void voltageLines(const CursorView &view, uint32_t channel, std::vector<SettingsLine> &lines) {
    const std::array<double, 2> &volts = view.cursors.volts[channel];
    const std::string name = kChannelNames[channel];
    for (std::size_t i = 0; i < 2; ++i)
        lines.push_back({name + " " + nameOf(voltageCursor(channel, i)).label,
                         formatSignedVolts(volts[i]), channel});
    // The difference is V2 minus V1, so the starting cursors at +1 V and -1 V read "-2.00 V".
    lines.push_back({name + " " + kDelta + "V", formatSignedVolts(volts[1] - volts[0]), channel});
}

// A cursor's name beside its line, on a dark patch so that it reads over
// the grid and the traces.
void cursorLabel(cairo_t *context, const std::string &text, double x, double y, Rgb colour,
                 double fontSize) {
    // The size has to be set before the text is measured, because the extents depend on it.
    cairo_set_font_size(context, fontSize);
    cairo_text_extents_t extents;
    cairo_text_extents(context, text.c_str(), &extents);
    cairo_set_source_rgba(context, 0, 0, 0, 0.7);
    // `y` is the text's baseline, so the patch starts one font size above it and reaches a little
    // below for descenders.
    cairo_rectangle(context, x - 2, y - fontSize, extents.x_advance + 4, fontSize * 1.3);
    cairo_fill(context);
    setColour(context, colour);
    cairo_move_to(context, x, y);
    cairo_show_text(context, text.c_str());
}

void strokeLine(cairo_t *context, bool selected, double x0, double y0, double x1, double y1) {
    // The dash pattern stays in the context after a stroke, so both cases set their own and no
    // line inherits the one before it.
    if (selected) {
        cairo_set_dash(context, kSelectedDashes, static_cast<int>(std::size(kSelectedDashes)), 0);
    } else {
        cairo_set_dash(context, kDashes, static_cast<int>(std::size(kDashes)), 0);
    }
    cairo_set_line_width(context, selected ? 2 : 1);
    cairo_move_to(context, x0, y0);
    cairo_line_to(context, x1, y1);
    cairo_stroke(context);
}

}  // namespace

std::string_view cursorWord(CursorId id) { return nameOf(id).word; }

std::optional<CursorId> cursorFromWord(std::string_view word) {
    for (const CursorName &name : kCursorNames)
        if (word == name.word) return name.id;
    return std::nullopt;
}

bool isTimeCursor(CursorId id) { return id == CursorId::T1 || id == CursorId::T2; }

uint32_t cursorChannel(CursorId id) {
    return id == CursorId::Ch2V1 || id == CursorId::Ch2V2 ? 1 : 0;
}

std::size_t cursorIndex(CursorId id) {
    return id == CursorId::T2 || id == CursorId::Ch1V2 || id == CursorId::Ch2V2 ? 1 : 0;
}

CursorId voltageCursor(uint32_t channel, std::size_t index) {
    // Relies on the enumeration holding V1 and V2 side by side, channel after channel: channel 1,
    // index 0 gives 2 + 2 + 0 = 4, which is Ch2V1.
    return static_cast<CursorId>(static_cast<std::size_t>(CursorId::Ch1V1) + 2 * channel + index);
}

bool Cursors::shown(CursorId id) const {
    return isTimeCursor(id) ? timeShown : voltsShown[cursorChannel(id)];
}

std::vector<CursorId> shownCursors(const Cursors &cursors) {
    std::vector<CursorId> ids;
    for (const CursorName &name : kCursorNames)
        if (cursors.shown(name.id)) ids.push_back(name.id);
    return ids;
}

double timeCursorX(const Box &screen, double divisions) {
    return screen.left + divisions / kCursorDivisionsAcross * screen.width;
}

double divisionsAtX(const Box &screen, double x) {
    // A pointer dragged past an edge is held at 0 or 10 divisions, so the time cursor stays on the
    // screen.
    return std::clamp((x - screen.left) / screen.width * kCursorDivisionsAcross, 0.0,
                      kCursorDivisionsAcross);
}

// The 0 V line lies at the channel's position, 32 counts a division: the
// trace drawing puts a sample s at (255 - s) / 256 of the height.
double voltageCursorY(const Box &screen, const ChannelScale &scale, double volts) {
    // Higher voltages lie nearer the top, hence the subtraction. With position 128, 1 V/div and a
    // screen 512 pixels high, 1 V is 32 counts and lands (128 - 32) * 512 / 256 = 192 pixels below
    // the top.
    const double counts = volts / scale.voltsPerDivision() * SCOPE_COUNTS_PER_DIVISION;
    return screen.top + (scale.position - counts) * screen.height / kPositions;
}

double voltsAtY(const Box &screen, const ChannelScale &scale, double y) {
    // The exact inverse of voltageCursorY. Unlike divisionsAtX it does not limit the result, so a
    // `y` outside the screen gives volts outside it too.
    const double counts = scale.position - (y - screen.top) * kPositions / screen.height;
    return counts / SCOPE_COUNTS_PER_DIVISION * scale.voltsPerDivision();
}

std::optional<double> cursorSeconds(const TimeScale &scale, double divisions) {
    if (!scale.secondsPerDivision) return std::nullopt;
    // The trigger's fraction becomes divisions: 0.5 puts the origin at 5, so a cursor at 7.5 with
    // 1 ms/div reads +2.5 ms and one at 2.5 reads -2.5 ms.
    const double origin = scale.triggerAcross.value_or(0) * kCursorDivisionsAcross;
    return (divisions - origin) * *scale.secondsPerDivision;
}

std::vector<SettingsLine> cursorReadout(const CursorView &view) {
    std::vector<SettingsLine> lines;
    if (view.cursors.timeShown) timeLines(view, lines);
    for (uint32_t channel = 0; channel < SCOPE_CHANNEL_COUNT; ++channel)
        if (view.cursors.voltsShown[channel] && view.scales[channel])
            voltageLines(view, channel, lines);
    return lines;
}

void drawCursors(cairo_t *context, const Box &screen, const CursorView &view,
                 const std::array<Rgb, 2> &channelColours) {
    const Cursors &c = view.cursors;
    if (!c.anyShown()) return;
    // The text grows with the screen, 20 pixels at a height of 720, but does not drop below 10.
    const double fontSize = std::max(10.0, std::round(screen.height / 36));
    // The clip, font and colours set from here on are undone by the restore at the end; the early
    // return above comes before the save, so the two stay paired.
    cairo_save(context);
    cairo_rectangle(context, screen.left, screen.top, screen.width, screen.height);
    cairo_clip(context);
    cairo_select_font_face(context, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL,
                           CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_line_width(context, 1);
    const double right = screen.left + screen.width, bottom = screen.top + screen.height;
    for (const CursorId id : shownCursors(c)) {
        const bool selected = id == c.selected;
        const std::string label = nameOf(id).label;
        if (isTimeCursor(id)) {
            const double x = crisp(timeCursorX(screen, c.time[cursorIndex(id)]), selected);
            setColour(context, kTimeCursorColour);
            strokeLine(context, selected, x, screen.top, x, bottom);
            // Near the right edge the name is held back by 2.5 font sizes, since the clip would
            // otherwise cut it off.
            cursorLabel(context, label, std::min(x + 3, right - 2.5 * fontSize),
                        screen.top + fontSize * 1.2, kTimeCursorColour, fontSize);
            continue;
        }
        const uint32_t channel = cursorChannel(id);
        if (!view.scales[channel]) continue;
        const double y =
            crisp(voltageCursorY(screen, *view.scales[channel], c.volts[channel][cursorIndex(id)]),
                  selected);
        setColour(context, channelColours[channel]);
        strokeLine(context, selected, screen.left, y, right, y);
        // CH1's names at the right end, CH2's a little further in.
        const double x = right - fontSize * (channel == 0 ? 2.2 : 4.6);
        // The name sits just above its line, but for a line near the top it is pushed down to stay
        // readable inside the clip.
        cursorLabel(context, label, x, std::max(y - 3, screen.top + fontSize),
                    channelColours[channel], fontSize);
    }
    cairo_restore(context);
}

std::vector<SettingsLine> withReadout(const std::vector<SettingsLine> &settings,
                                      const std::vector<SettingsLine> &readout) {
    std::vector<SettingsLine> lines = settings;
    // Without a readout the settings come back as they were, with no stray blank line or heading.
    if (readout.empty()) return lines;
    lines.push_back({"", "", std::nullopt});
    lines.push_back({"cursors", "", std::nullopt});
    lines.insert(lines.end(), readout.begin(), readout.end());
    return lines;
}

std::string formatSignedVolts(double volts) { return withUnit(volts, "V", true); }
std::string formatSignedSeconds(double seconds) { return withUnit(seconds, "s", true, kWholeUnit); }

}  // namespace demo
