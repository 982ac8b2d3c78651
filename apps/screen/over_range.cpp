#include "apps/screen/over_range.h"

#include <algorithm>
#include <cmath>

#include "apps/screen/pictures.h"

namespace demo {
namespace {

// Trace values from here up are gaps (no sample), not places on the screen.
constexpr uint16_t kFirstGapValue = 300;
// A no-break space keeps the words together where the text wraps.
constexpr const char *kOverRangeNote = ", over\xc2\xa0range";
constexpr double kWholeRunAcross = 0.125;

bool atTop(uint16_t value) { return value >= SCOPE_SAMPLE_MAX && value < kFirstGapValue; }
bool atBottom(uint16_t value) { return value == SCOPE_SAMPLE_MIN; }

double columnAcross(std::size_t column) {
    return (static_cast<double>(column) + 0.5) / static_cast<double>(SCOPE_TRACE_VALUES);
}

// The middle of the first run of values at the edge, else the column
// nearest to it (the first of equals). A trace wholly at the edge (a DC
// level past it) has its arrow an eighth in, clear of the trigger's mark,
// the screen's middle line and where the time cursors start (2.5 and 7.5
// divisions).
double placeOnEdge(const Trace &trace, bool top) {
    const auto onEdge = [top](uint16_t value) { return top ? atTop(value) : atBottom(value); };
    const auto first = std::find_if(trace.begin(), trace.end(), onEdge);
    if (first != trace.end()) {
        const auto last = std::find_if_not(first, trace.end(), onEdge);
        const auto start = static_cast<std::size_t>(first - trace.begin());
        const auto end = static_cast<std::size_t>(last - trace.begin());
        if (start == 0 && end == trace.size()) return kWholeRunAcross;
        return columnAcross((start + end - 1) / 2);
    }
    std::size_t nearest = 0;
    for (std::size_t column = 0; column < trace.size(); ++column) {
        const uint16_t value = trace[column];
        if (value >= kFirstGapValue) continue;
        const uint16_t best = trace[nearest];
        const bool closer = best >= kFirstGapValue || (top ? value > best : value < best);
        if (closer) nearest = column;
    }
    return columnAcross(nearest);
}

// An arrow pointing out of the screen: its tip on the edge, a head and a
// short stem inside.
void arrow(cairo_t *context, double x, double edgeY, bool up, double size) {
    const double inward = up ? 1 : -1;
    const double half = size / 2;
    const double headBase = edgeY + inward * size;
    cairo_move_to(context, x, edgeY);
    cairo_line_to(context, x + half, headBase);
    cairo_line_to(context, x + half * 0.35, headBase);
    cairo_line_to(context, x + half * 0.35, headBase + inward * size * 0.8);
    cairo_line_to(context, x - half * 0.35, headBase + inward * size * 0.8);
    cairo_line_to(context, x - half * 0.35, headBase);
    cairo_line_to(context, x - half, headBase);
    cairo_close_path(context);
}

}  // namespace

OverRange overRangeOf(std::span<const uint16_t> samples) {
    OverRange range;
    for (const uint16_t word : samples) {
        const int value = static_cast<int16_t>(word);
        range.above = range.above || value >= SCOPE_SAMPLE_MAX;
        range.below = range.below || value <= SCOPE_SAMPLE_MIN;
    }
    return range;
}

std::vector<OverRangeArrow> overRangeArrows(const Trace &trace, OverRange range) {
    std::vector<OverRangeArrow> arrows;
    if (range.above) arrows.push_back({true, placeOnEdge(trace, true)});
    if (range.below) arrows.push_back({false, placeOnEdge(trace, false)});
    return arrows;
}

void drawOverRangeArrows(cairo_t *context, const Box &screen,
                         const std::array<std::optional<Trace>, 2> &traces,
                         const std::array<OverRange, 2> &ranges,
                         const std::array<Rgb, 2> &channelColours) {
    const double size = std::max(10.0, std::round(screen.height / 24));
    cairo_save(context);
    cairo_rectangle(context, screen.left, screen.top, screen.width, screen.height);
    cairo_clip(context);
    for (std::size_t channel = 0; channel < traces.size(); ++channel) {
        if (!traces[channel]) continue;
        const Rgb colour = channelColours[channel];
        // CH2's arrows sit beside CH1's where both leave at the same place.
        const double aside = static_cast<double>(channel) * size * 1.2;
        for (const OverRangeArrow &a : overRangeArrows(*traces[channel], ranges[channel])) {
            const double x = std::clamp(screen.left + a.across * screen.width + aside,
                                        screen.left + size, screen.left + screen.width - size);
            arrow(context, x, a.top ? screen.top + 1 : screen.top + screen.height - 1, a.top, size);
        }
        cairo_set_source_rgb(context, colour.red / 255.0, colour.green / 255.0,
                             colour.blue / 255.0);
        cairo_fill(context);
    }
    cairo_restore(context);
}

void markOverRange(std::vector<SettingsLine> &lines, const std::array<OverRange, 2> &ranges) {
    for (SettingsLine &line : lines) {
        if (line.channel && *line.channel < ranges.size() && ranges[*line.channel].any() &&
            line.label == kChannelNames[*line.channel])
            line.value += kOverRangeNote;
    }
}

}  // namespace demo
