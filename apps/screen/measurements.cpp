#include "apps/screen/measurements.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "apps/screen/period_estimate.h"
#include "apps/screen/screen.h"
#include "apps/screen/screen_time.h"

namespace demo {
namespace {

// Fewer samples than this give no figure at all.
constexpr std::size_t kMinSamples = 8;
// The period search looks at this many samples at most: enough periods for
// a fit good to a fraction of a per cent, at a bounded cost.
constexpr std::size_t kMaxPeriodSamples = 16384;
// A swing below this many counts is flat but for the converter's steps.
constexpr double kMinSwingCounts = 4;
// The histogram mode of a half of the swing is taken over this many counts
// either side, and it is the top (or base) when it holds at least this share
// of that half's samples; else the extreme is.
constexpr int kModeHalfWidth = 2;
constexpr double kModeShare = 0.3;
// The edge levels, as fractions of the amplitude above the base.
constexpr double kLowLevel = 0.1;
constexpr double kMidLevel = 0.5;
constexpr double kHighLevel = 0.9;
constexpr double kPercent = 100;
// scopelink's readout expands the samples about the position by 64/60.
constexpr int kReadoutExpansionNumerator = 64;
constexpr int kReadoutExpansionDenominator = 60;

constexpr int kSampleMin = SCOPE_SAMPLE_MIN;
constexpr int kSampleMax = SCOPE_SAMPLE_MAX;
// The histogram covers every word the readout gives (its expansion reaches
// -17 and 272), and a margin.
constexpr int kHistogramMin = -32;
constexpr int kHistogramMax = 287;
constexpr int kCountRange = kHistogramMax - kHistogramMin + 1;

int countOf(uint16_t word) { return static_cast<int16_t>(word); }

// The record samples behind the display window of timebases 0 to 9, as the
// display buffer places them.
SampleWindow zoomWindow(const Options &o) {
    const ScreenWindow shown = screenWindow(o);
    const double first = sampleAtDisplayIndex(o, static_cast<double>(shown.start));
    const double last = sampleAtDisplayIndex(o, static_cast<double>(shown.start + shown.length));
    const auto from = static_cast<std::size_t>(std::max(0.0, std::ceil(first)));
    const auto to = static_cast<std::size_t>(std::max(0.0, std::floor(last)));
    return {from, to >= from ? to - from + 1 : 0};
}

// ------------------------------------------------------------------ levels

struct Levels {
    double top;   // counts
    double base;  // counts
    int low;
    int high;
};

// The mean count of the densest stretch of 2 * kModeHalfWidth + 1 counts
// in [from, to] of the histogram, when it holds enough of that range's
// samples; else none. `fromTop` breaks ties towards the higher counts.
std::optional<double> histogramMode(const std::array<std::size_t, kCountRange> &histogram, int from,
                                    int to, bool fromTop) {
    std::size_t total = 0;
    for (int c = from; c <= to; ++c) total += histogram[static_cast<std::size_t>(c)];
    if (total == 0) return std::nullopt;
    std::size_t best = 0;
    int bestCentre = from;
    for (int step = 0; step <= to - from; ++step) {
        const int centre = fromTop ? to - step : from + step;
        std::size_t held = 0;
        for (int c = std::max(from, centre - kModeHalfWidth);
             c <= std::min(to, centre + kModeHalfWidth); ++c)
            held += histogram[static_cast<std::size_t>(c)];
        if (held > best) {
            best = held;
            bestCentre = centre;
        }
    }
    if (static_cast<double>(best) < kModeShare * static_cast<double>(total)) return std::nullopt;
    double sum = 0;
    for (int c = std::max(from, bestCentre - kModeHalfWidth);
         c <= std::min(to, bestCentre + kModeHalfWidth); ++c)
        sum += c * static_cast<double>(histogram[static_cast<std::size_t>(c)]);
    return sum / static_cast<double>(best);
}

// Top and base from the histogram of the counts:
// the mode of the upper and of the lower half of the swing, or the extreme
// where a half has no clear mode (a sine, a triangle).
Levels levelsOf(std::span<const int> counts) {
    std::array<std::size_t, kCountRange> histogram{};
    int low = kHistogramMax, high = kHistogramMin;
    for (const int c : counts) {
        const int clamped = std::clamp(c, kHistogramMin, kHistogramMax);
        ++histogram[static_cast<std::size_t>(clamped - kHistogramMin)];
        low = std::min(low, clamped);
        high = std::max(high, clamped);
    }
    Levels levels{static_cast<double>(high), static_cast<double>(low), low, high};
    if (high - low < kMinSwingCounts) return levels;
    // The halves split at the middle; a count on it belongs to neither.
    const int lowerEnd = (low + high - 1) / 2;
    const int upperStart = (low + high) / 2 + 1;
    const int k = kHistogramMin;
    if (const auto top = histogramMode(histogram, upperStart - k, high - k, true))
        levels.top = *top + k;
    if (const auto base = histogramMode(histogram, low - k, lowerEnd - k, false))
        levels.base = *base + k;
    return levels;
}

// ------------------------------------------------------------------- edges

struct Edge {
    double low;     // where it passed the 10 % level, in samples
    double middle;  // the 50 % level
    double high;    // the 90 % level
    bool sharp;     // no sample lies between the 10 % and the 90 % level
};

struct Edges {
    std::vector<Edge> rising;
    std::vector<Edge> falling;
};

// Where the line from sample i to i + 1 passes `level`.
double crossingAt(std::span<const double> x, std::size_t i, double level) {
    const double a = x[i], b = x[i + 1];
    return static_cast<double>(i) + (b == a ? 0 : (level - a) / (b - a));
}

// The last crossing of `level` in the direction `rising` between samples
// `from` and `to`.
double lastCrossing(std::span<const double> x, std::size_t from, std::size_t to, double level,
                    bool rising) {
    for (std::size_t i = to; i-- > from;) {
        const bool crosses =
            rising ? x[i] < level && x[i + 1] >= level : x[i] > level && x[i + 1] <= level;
        if (crosses) return crossingAt(x, i, level);
    }
    return crossingAt(x, from, level);
}

// An edge runs from the last sample at or beyond one outer level to the
// first sample at or beyond the other: the 10 % and 90 % levels work as a
// hysteresis, so that noise about one level makes no edge.
Edges edgesOf(std::span<const double> x, double low, double middle, double high) {
    constexpr std::size_t kNotArmed = SIZE_MAX;
    Edges edges;
    std::size_t lastLow = kNotArmed;   // armed for a rising edge
    std::size_t lastHigh = kNotArmed;  // armed for a falling edge
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (x[i] <= low) {
            if (lastHigh != kNotArmed && i > lastHigh) {
                edges.falling.push_back({crossingAt(x, i - 1, low),
                                         lastCrossing(x, lastHigh, i, middle, false),
                                         crossingAt(x, lastHigh, high), i - lastHigh <= 1});
                lastHigh = kNotArmed;
            }
            lastLow = i;
        }
        if (x[i] >= high) {
            if (lastLow != kNotArmed && i > lastLow) {
                edges.rising.push_back({crossingAt(x, lastLow, low),
                                        lastCrossing(x, lastLow, i, middle, true),
                                        crossingAt(x, i - 1, high), i - lastLow <= 1});
                lastLow = kNotArmed;
            }
            lastHigh = i;
        }
    }
    return edges;
}

// The mean time of the edges from the 10 % to the 90 % level.
Figure transition(const std::vector<Edge> &edges, double secondsPerSample) {
    if (edges.empty()) return {std::nullopt, reason::kNoEdge};
    if (std::any_of(edges.begin(), edges.end(), [](const Edge &e) { return e.sharp; }))
        return {std::nullopt, reason::kEdgeTooFast};
    double sum = 0;
    for (const Edge &e : edges) sum += std::abs(e.high - e.low);
    return {sum / static_cast<double>(edges.size()) * secondsPerSample, {}};
}

// The mean time from each edge of `from` at the mid-level to the next edge
// of `to`.
std::optional<double> meanGap(const std::vector<Edge> &from, const std::vector<Edge> &to) {
    double sum = 0;
    std::size_t gaps = 0;
    auto next = to.begin();
    for (const Edge &e : from) {
        next = std::find_if(next, to.end(), [&](const Edge &t) { return t.middle > e.middle; });
        if (next == to.end()) break;
        sum += next->middle - e.middle;
        ++gaps;
    }
    if (gaps == 0) return std::nullopt;
    return sum / static_cast<double>(gaps);
}

// ------------------------------------------------------------ measurement

struct Analysis {
    Measurements m;
    std::vector<Edge> rising;  // for the delay
};

void setAll(Measurements &m, std::string_view why) {
    for (Figure &f : m.figures) f = {std::nullopt, why};
}

void setValue(Measurements &m, Quantity q, double value) { m[q] = {value, {}}; }
void setReason(Measurements &m, Quantity q, std::string_view why) { m[q] = {std::nullopt, why}; }

// The figures of the whole window that need no period.
void measureLevels(Measurements &m, std::span<const double> volts, const Levels &levels,
                   double voltsPerCount, double zeroCount) {
    const auto [low, high] = std::ranges::minmax(volts);
    double sum = 0, squares = 0;
    for (const double v : volts) {
        sum += v;
        squares += v * v;
    }
    const auto n = static_cast<double>(volts.size());
    const double top = (levels.top - zeroCount) * voltsPerCount;
    const double base = (levels.base - zeroCount) * voltsPerCount;
    setValue(m, Quantity::Vmax, high);
    setValue(m, Quantity::Vmin, low);
    setValue(m, Quantity::Vpp, high - low);
    setValue(m, Quantity::Mean, sum / n);
    setValue(m, Quantity::Rms, std::sqrt(squares / n));
    setValue(m, Quantity::Top, top);
    setValue(m, Quantity::Base, base);
    setValue(m, Quantity::Amplitude, top - base);
    if (levels.top - levels.base < kMinSwingCounts) {
        setReason(m, Quantity::Overshoot, reason::kFlat);
        setReason(m, Quantity::Preshoot, reason::kFlat);
        return;
    }
    setValue(m, Quantity::Overshoot, (high - top) / (top - base) * kPercent);
    setValue(m, Quantity::Preshoot, (base - low) / (top - base) * kPercent);
}

// Mean and RMS over the whole periods from the first rising mid-level
// crossing.
void measureCycle(Measurements &m, std::span<const double> volts, double firstCrossing,
                  double period) {
    const auto whole = std::floor((static_cast<double>(volts.size() - 1) - firstCrossing) / period);
    if (whole < 1) {
        setReason(m, Quantity::CycleMean, reason::kTooFewSamples);
        setReason(m, Quantity::CycleRms, reason::kTooFewSamples);
        return;
    }
    const auto from = static_cast<std::size_t>(std::lround(firstCrossing));
    const auto to = static_cast<std::size_t>(std::lround(firstCrossing + whole * period));
    double sum = 0, squares = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += volts[i];
        squares += volts[i] * volts[i];
    }
    const auto n = static_cast<double>(to - from);
    setValue(m, Quantity::CycleMean, sum / n);
    setValue(m, Quantity::CycleRms, std::sqrt(squares / n));
}

// The figures that need a stable period, and the time unit where one is in
// seconds.
void measureTiming(Analysis &a, std::span<const double> volts, std::span<const double> counts,
                   const Levels &levels, std::optional<double> samplesPerSecond) {
    Measurements &m = a.m;
    constexpr Quantity kPeriodic[] = {Quantity::Frequency, Quantity::Period,   Quantity::CycleMean,
                                      Quantity::CycleRms,  Quantity::RiseTime, Quantity::FallTime,
                                      Quantity::PosWidth,  Quantity::NegWidth, Quantity::Duty,
                                      Quantity::Delay};
    const auto period = stablePeriod(counts.first(std::min(counts.size(), kMaxPeriodSamples)));
    if (!period) {
        for (const Quantity q : kPeriodic) setReason(m, q, reason::kNoStablePeriod);
        return;
    }
    const double amplitude = levels.top - levels.base;
    const Edges edges =
        edgesOf(counts, levels.base + kLowLevel * amplitude, levels.base + kMidLevel * amplitude,
                levels.base + kHighLevel * amplitude);
    a.rising = edges.rising;
    if (edges.rising.empty()) {
        for (const Quantity q : kPeriodic) setReason(m, q, reason::kNoEdge);
        return;
    }
    measureCycle(m, volts, edges.rising.front().middle, *period);
    const auto high = meanGap(edges.rising, edges.falling);
    const auto low = meanGap(edges.falling, edges.rising);
    if (high) {
        setValue(m, Quantity::Duty, *high / *period * kPercent);
    } else {
        setReason(m, Quantity::Duty, reason::kNoEdge);
    }
    setReason(m, Quantity::Delay, reason::kOneChannel);
    if (!samplesPerSecond) {
        for (const Quantity q : {Quantity::Frequency, Quantity::Period, Quantity::RiseTime,
                                 Quantity::FallTime, Quantity::PosWidth, Quantity::NegWidth})
            setReason(m, q, reason::kNoRate);
        return;
    }
    const double dt = 1 / *samplesPerSecond;
    setValue(m, Quantity::Period, *period * dt);
    setValue(m, Quantity::Frequency, *samplesPerSecond / *period);
    m[Quantity::RiseTime] = transition(edges.rising, dt);
    m[Quantity::FallTime] = transition(edges.falling, dt);
    m[Quantity::PosWidth] = high ? Figure{*high * dt, {}} : Figure{std::nullopt, reason::kNoEdge};
    m[Quantity::NegWidth] = low ? Figure{*low * dt, {}} : Figure{std::nullopt, reason::kNoEdge};
}

// A clipped record keeps only the figures the clipping does not move.
void markClipped(Measurements &m) {
    for (std::size_t i = 0; i < kQuantityCount; ++i) {
        const auto q = static_cast<Quantity>(i);
        if (q == Quantity::Frequency || q == Quantity::Period) continue;
        const bool pairFigure = q == Quantity::Delay && m.figures[i].why == reason::kOneChannel;
        if (m.figures[i].value || pairFigure) m.figures[i] = {std::nullopt, reason::kClipped};
    }
}

// Whether the samples reach the converter's limits.
bool saturated(std::span<const int> words, const ChannelSamples &channel) {
    if (!channel.readoutWords) return true;
    const auto [low, high] = std::ranges::minmax(words);
    const auto expanded = [&](int limit) {
        return (limit - channel.position) * kReadoutExpansionNumerator /
                   kReadoutExpansionDenominator +
               channel.position;
    };
    return high >= expanded(kSampleMax) || low <= expanded(kSampleMin);
}

Analysis analyse(const ChannelSamples &channel, std::optional<double> samplesPerSecond) {
    Analysis a;
    Measurements &m = a.m;
    m.samples = channel.samples.size();
    if (channel.samples.size() < kMinSamples) {
        setAll(m, reason::kTooFewSamples);
        return a;
    }
    std::vector<int> words(channel.samples.size());
    std::transform(channel.samples.begin(), channel.samples.end(), words.begin(), countOf);
    m.clipped = std::any_of(words.begin(), words.end(),
                            [](int c) { return c <= kSampleMin || c >= kSampleMax; });
    m.saturated = m.clipped && saturated(words, channel);
    const double voltsPerCount =
        channel.voltsPerDivision * channel.probe / SCOPE_COUNTS_PER_DIVISION;
    const double zero = kSampleMax - channel.position;
    std::vector<double> counts(words.begin(), words.end());
    std::vector<double> volts(counts.size());
    std::transform(counts.begin(), counts.end(), volts.begin(),
                   [&](double c) { return (c - zero) * voltsPerCount; });
    const Levels levels = levelsOf(words);
    measureLevels(m, volts, levels, voltsPerCount, zero);
    measureTiming(a, volts, counts, levels, samplesPerSecond);
    if (m.saturated) markClipped(m);
    return a;
}

// From CH1's first rising mid-level crossing to the nearest one of CH2.
Figure delayBetween(const Analysis &ch1, const Analysis &ch2,
                    std::optional<double> samplesPerSecond) {
    for (const Analysis *a : {&ch1, &ch2}) {
        const Figure &own = a->m[Quantity::Delay];
        if (own.why != reason::kOneChannel) return own;
    }
    if (ch1.rising.empty() || ch2.rising.empty()) return {std::nullopt, reason::kNoEdge};
    if (!samplesPerSecond) return {std::nullopt, reason::kNoRate};
    const double from = ch1.rising.front().middle;
    const Edge &nearest =
        *std::min_element(ch2.rising.begin(), ch2.rising.end(), [&](const Edge &a, const Edge &b) {
            return std::abs(a.middle - from) < std::abs(b.middle - from);
        });
    return {(nearest.middle - from) / *samplesPerSecond, {}};
}

struct Prefix {
    double scale;
    const char *name;
};
constexpr Prefix kPrefixes[] = {{1e9, "G"},  {1e6, "M"},         {1e3, "k"},  {1, ""},
                                {1e-3, "m"}, {1e-6, "\xc2\xb5"}, {1e-9, "n"}, {1e-12, "p"}};
constexpr const char *kUnitNames[] = {"V", "s", "Hz", "%"};

}  // namespace

Measurements measureChannel(const ChannelSamples &channel, std::optional<double> samplesPerSecond) {
    return analyse(channel, samplesPerSecond).m;
}

std::array<std::optional<Measurements>, 2> measureChannels(
    const std::array<std::optional<ChannelSamples>, 2> &channels,
    std::optional<double> samplesPerSecond) {
    std::array<std::optional<Analysis>, 2> analyses;
    for (std::size_t c = 0; c < channels.size(); ++c)
        if (channels[c]) analyses[c] = analyse(*channels[c], samplesPerSecond);
    if (analyses[0] && analyses[1]) {
        const Figure delay = delayBetween(*analyses[0], *analyses[1], samplesPerSecond);
        analyses[0]->m[Quantity::Delay] = analyses[1]->m[Quantity::Delay] = delay;
    }
    std::array<std::optional<Measurements>, 2> result;
    for (std::size_t c = 0; c < channels.size(); ++c)
        if (analyses[c]) result[c] = analyses[c]->m;
    return result;
}

SampleWindow measuredWindow(const Options &o, Extent extent, std::size_t recordLength) {
    SampleWindow window{0, std::min<std::size_t>(recordLength, samplesRead(o))};
    if (extent == Extent::Screen) {
        if (o.timebase <= SCOPE_LAST_ZOOM_TIMEBASE) {
            window = zoomWindow(o);
        } else {
            const ScreenWindow shown = screenWindow(o);
            window = {shown.start, shown.length};
        }
    }
    const std::size_t start = std::max(window.start, kUnreliableLeadingSamples);
    const std::size_t end = std::min(window.start + window.length, recordLength);
    return {std::min(start, end), end > start ? end - start : 0};
}

std::string formatValue(double value, Unit unit) {
    const char *unitName = kUnitNames[static_cast<std::size_t>(unit)];
    char text[48];
    if (unit == Unit::Percent) {
        std::snprintf(text, sizeof text, "%.2f %s", value, unitName);
        return text;
    }
    // A count is at least 0.3 mV: a mean of -0.00001 V reads as 0, not as
    // microvolts of rounding noise.
    const double smallest = unit == Unit::Volts ? 5e-5 : 5e-13;
    if (std::abs(value) < smallest) value = 0;
    // Rounded to four significant digits first, so that 99.996 reads as
    // 100.0 and 999.96 µ as 1.000 m.
    if (value != 0) {
        const double step = std::pow(10.0, std::floor(std::log10(std::abs(value))) - 3);
        value = std::round(value / step) * step;
    }
    const double magnitude = std::abs(value);
    const Prefix *chosen = &kPrefixes[3];
    if (magnitude != 0) {
        chosen = &kPrefixes[std::size(kPrefixes) - 1];
        for (const Prefix &p : kPrefixes) {
            if (magnitude >= p.scale * (1 - 1e-9)) {
                chosen = &p;
                break;
            }
        }
    }
    const double scaled = value / chosen->scale;
    const double digits =
        std::abs(scaled) >= 1 ? std::floor(std::log10(std::abs(scaled) * (1 + 1e-9))) + 1 : 1;
    const int decimals = static_cast<int>(std::max(0.0, 4 - digits));
    std::snprintf(text, sizeof text, "%.*f %s%s", decimals, scaled, chosen->name, unitName);
    return text;
}

std::string formatFigure(const Figure &figure, Unit unit) {
    if (figure.value) return formatValue(*figure.value, unit);
    return "(" + std::string(figure.why) + ")";
}

}  // namespace demo
