#include "apps/screen/period_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

namespace demo {
namespace {

// The swing is taken between these quantiles, so that noise spikes and the
// odd clipped sample do not move the thresholds.
constexpr double kLowQuantile = 0.05;
constexpr double kHighQuantile = 0.95;
// The thresholds lie this fraction of the swing either side of the middle.
constexpr double kHysteresis = 0.2;
// Smoothing brings the noise down to this fraction of the hysteresis: to
// cross both thresholds against the signal it would need a tenfold excursion.
constexpr double kNoiseToHysteresis = 0.2;
// Below this swing, in sample counts, the record is flat but for the
// converter's steps.
constexpr double kMinSwing = 4.0;
// Two whole periods at least.
constexpr std::size_t kMinCrossings = 3;
// The converter's steps of one count add noise of 1/sqrt(12) counts rms even
// to a clean signal.
constexpr double kQuantisationNoise = 0.2887;
// A period further than this from the median one is a missed or extra
// crossing.
constexpr double kPeriodSpread = 0.25;
// The fitted period must lie this close to the true one, relative, with 95%
// confidence.
constexpr double kMaxRelativeError = 0.002;
// Student's t for 95% two-sided confidence by degrees of freedom 1 to 10,
// and a little above the normal distribution's 1.96 beyond them and for a
// known noise level.
constexpr std::array<double, 10> kStudentT95{12.71, 4.30, 3.18, 2.78, 2.57,
                                             2.45,  2.36, 2.31, 2.26, 2.23};
constexpr double kStudentT95Beyond = 2.1;
// The smoothing window spans at most this fraction of a period, so that it
// keeps the signal's shape; for steeper crossings the estimate smooths over
// half of that.
constexpr double kMaxWindowPerPeriod = 0.25;
constexpr double kPreciseWindowPerPeriod = 0.125;
constexpr int kMaxSmoothingPasses = 8;
// The slope at a crossing is measured over this fraction of a period.
constexpr double kSlopeSpanPerPeriod = 0.125;
// Edges that pass the thresholds within this many samples, on average, are
// sharp: the samples cannot tell where between two of them an edge lies.
constexpr double kSharpEdgeSamples = 1.5;

// Quantiles are taken of at most this many values, evenly strided: the
// thresholds and the noise level need no more, and the viewer measures a
// few times a second.
constexpr std::size_t kQuantileSamples = 4096;

double quantile(std::span<const double> values, double q) {
    const std::size_t stride = (values.size() + kQuantileSamples - 1) / kQuantileSamples;
    std::vector<double> sorted;
    sorted.reserve(values.size() / std::max<std::size_t>(stride, 1) + 1);
    for (std::size_t i = 0; i < values.size(); i += stride) sorted.push_back(values[i]);
    const auto at = static_cast<std::ptrdiff_t>(q * static_cast<double>(sorted.size() - 1));
    std::nth_element(sorted.begin(), sorted.begin() + at, sorted.end());
    return sorted[static_cast<std::size_t>(at)];
}

struct Thresholds {
    double swing;
    double middle;
    double low;
    double high;
};

Thresholds thresholdsOf(std::span<const double> values) {
    const double bottom = quantile(values, kLowQuantile);
    const double top = quantile(values, kHighQuantile);
    const double swing = top - bottom;
    const double middle = (top + bottom) / 2;
    return {swing, middle, middle - kHysteresis * swing, middle + kHysteresis * swing};
}

// The noise in sample counts rms, from the spread of the second differences
// of neighbouring samples: a signal sampled finely enough hardly bends from
// one sample to the next, white noise gives them sqrt(6) times its rms.
// Samples at the record's extremes are left out: where the converter clips,
// the noise is clipped away too.
double noiseLevel(std::span<const double> values) {
    if (values.empty()) return 0;
    const auto extremes = std::ranges::minmax(values);
    const auto inside = [&](double v) { return v > extremes.min && v < extremes.max; };
    std::vector<double> bends;
    bends.reserve(values.size());
    for (std::size_t i = 2; i < values.size(); ++i) {
        if (!inside(values[i]) || !inside(values[i - 1]) || !inside(values[i - 2])) continue;
        bends.push_back(std::abs(values[i] - 2 * values[i - 1] + values[i - 2]));
    }
    if (bends.empty()) return 0;
    constexpr double kMadToRms = 1.4826;  // for a Gaussian
    return kMadToRms * quantile(bends, 0.5) / std::sqrt(6.0);
}

std::vector<double> movingAverage(std::span<const double> values, std::size_t window) {
    std::vector<double> smoothed;
    if (window == 0 || values.size() < window) return smoothed;
    smoothed.reserve(values.size() - window + 1);
    double sum = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        sum += values[i];
        if (i >= window) sum -= values[i - window];
        if (i + 1 >= window) smoothed.push_back(sum / static_cast<double>(window));
    }
    return smoothed;
}

// Rising crossings of the middle: a crossing counts once the signal has been
// below the low threshold and then goes above the high one; it lies where the
// signal last passed the middle on the way.
std::vector<double> risingCrossings(std::span<const double> values, const Thresholds &t) {
    std::vector<double> crossings;
    bool armed = false;
    std::size_t lastBelow = 0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double v = values[i];
        if (v < t.low) armed = true;
        if (!armed) continue;
        if (v < t.middle) {
            lastBelow = i;
        } else if (v > t.high) {
            const double a = values[lastBelow];
            const double b = values[lastBelow + 1];
            crossings.push_back(static_cast<double>(lastBelow) + (t.middle - a) / (b - a));
            armed = false;
        }
    }
    return crossings;
}

// The signal's mean slope at the crossings, in counts per sample: the
// least-squares slope of the values within `halfSpan` samples of each, which
// the noise hardly moves.
double slopeAtCrossings(std::span<const double> values, std::span<const double> crossings,
                        std::size_t halfSpan) {
    double total = 0;
    for (const double at : crossings) {
        const auto centre = static_cast<std::size_t>(at);
        const std::size_t first = centre > halfSpan ? centre - halfSpan : 0;
        const std::size_t last = std::min(centre + halfSpan, values.size() - 1);
        const double meanIndex = static_cast<double>(first + last) / 2;
        double meanValue = 0;
        for (std::size_t i = first; i <= last; ++i) meanValue += values[i];
        meanValue /= static_cast<double>(last - first + 1);
        double sxx = 0, sxy = 0;
        for (std::size_t i = first; i <= last; ++i) {
            const double di = static_cast<double>(i) - meanIndex;
            sxx += di * di;
            sxy += di * (values[i] - meanValue);
        }
        total += sxx > 0 ? sxy / sxx : 0;
    }
    return total / static_cast<double>(crossings.size());
}

bool periodsAgree(std::span<const double> crossings) {
    std::vector<double> periods;
    for (std::size_t i = 1; i < crossings.size(); ++i)
        periods.push_back(crossings[i] - crossings[i - 1]);
    const double median = quantile(periods, 0.5);
    return std::all_of(periods.begin(), periods.end(), [&](double period) {
        return std::abs(period - median) <= kPeriodSpread * median;
    });
}

// Crossings of one kind (rising or falling) and the scatter the noise gives
// each of them, in samples rms.
struct CrossingGroup {
    std::vector<double> times;
    double jitter;
};

struct GroupFit {
    double meanTime = 0;
    double meanIndex = 0;
    double weight = 0;
};

// The weighted least-squares slope of crossing time over crossing number,
// one start for each group and each group weighted by its jitter, when it is
// close enough to the true period, judged by the largest of: the scatter of
// the crossings about the fit; the scatter that the noise gives them; and,
// for `sharp` edges, which the samples place only to within one sample, a
// sample over the crossings' span.
std::optional<double> fittedPeriod(std::span<const CrossingGroup> groups, bool sharp) {
    std::vector<GroupFit> fits;
    double wsxx = 0, wsxy = 0;
    std::size_t count = 0, longest = 0;
    for (const CrossingGroup &g : groups) {
        const auto n = static_cast<double>(g.times.size());
        GroupFit fit{0, (n - 1) / 2, 1 / (g.jitter * g.jitter)};
        for (const double t : g.times) fit.meanTime += t / n;
        for (std::size_t k = 0; k < g.times.size(); ++k) {
            const double dk = static_cast<double>(k) - fit.meanIndex;
            wsxx += fit.weight * dk * dk;
            wsxy += fit.weight * dk * (g.times[k] - fit.meanTime);
        }
        fits.push_back(fit);
        count += g.times.size();
        longest = std::max(longest, g.times.size());
    }
    const double period = wsxy / wsxx;
    double residuals = 0;
    for (std::size_t i = 0; i < groups.size(); ++i) {
        for (std::size_t k = 0; k < groups[i].times.size(); ++k) {
            const double fit =
                fits[i].meanTime + period * (static_cast<double>(k) - fits[i].meanIndex);
            const double off = groups[i].times[k] - fit;
            residuals += fits[i].weight * off * off;
        }
    }
    const std::size_t freedom = count - 1 - groups.size();
    const double t = freedom <= kStudentT95.size() ? kStudentT95[freedom - 1] : kStudentT95Beyond;
    const double scatterError = t * std::sqrt(residuals / static_cast<double>(freedom) / wsxx);
    const double noiseError = kStudentT95Beyond / std::sqrt(wsxx);
    const double edgeError = sharp ? 1 / static_cast<double>(longest - 1) : 0;
    if (!(period > 0) ||
        std::max({scatterError, noiseError, edgeError}) > kMaxRelativeError * period) {
        return std::nullopt;
    }
    return period;
}

// Every period between `crossings` lies near `rough`.
bool periodsNear(std::span<const double> crossings, double rough) {
    for (std::size_t i = 1; i < crossings.size(); ++i) {
        if (std::abs(crossings[i] - crossings[i - 1] - rough) > kPeriodSpread * rough) return false;
    }
    return true;
}

std::vector<double> negated(std::span<const double> values) {
    std::vector<double> out(values.size());
    std::transform(values.begin(), values.end(), out.begin(), [](double v) { return -v; });
    return out;
}

// The falling crossings, as the rising ones of the signal upside down, when
// they keep the rising ones' period: a triangle's falling edges tell as
// much about the period as its rising ones.
std::optional<CrossingGroup> fallingGroup(std::span<const double> values, const Thresholds &t,
                                          double rough, std::size_t halfSpan, double noise) {
    const std::vector<double> upsideDown = negated(values);
    const Thresholds flipped{t.swing, -t.middle, -t.high, -t.low};
    std::vector<double> at = risingCrossings(upsideDown, flipped);
    if (at.size() < 2 || !periodsNear(at, rough)) return std::nullopt;
    const double slope = slopeAtCrossings(upsideDown, at, halfSpan);
    if (!(slope > 0)) return std::nullopt;
    return CrossingGroup{std::move(at), noise / slope};
}

struct Attempt {
    double swing = 0;  // between the thresholds' quantiles
    std::optional<double> period;
    std::optional<double> roughPeriod;  // from crossings that agree
};

// What the raw record tells about every attempt.
struct RecordFacts {
    double noise;                   // counts rms
    std::size_t betweenThresholds;  // samples between the raw record's thresholds
};

Attempt attempt(std::span<const double> values, std::size_t window, const RecordFacts &facts) {
    const Thresholds t = thresholdsOf(values);
    if (t.swing < kMinSwing) return {t.swing, std::nullopt, std::nullopt};
    const std::vector<double> at = risingCrossings(values, t);
    if (at.size() < kMinCrossings || !periodsAgree(at))
        return {t.swing, std::nullopt, std::nullopt};
    const double rough = (at.back() - at.front()) / static_cast<double>(at.size() - 1);
    if (static_cast<double>(window) > kMaxWindowPerPeriod * rough)
        return {t.swing, std::nullopt, std::nullopt};
    const auto halfSpan = static_cast<std::size_t>(kSlopeSpanPerPeriod / 2 * rough) + 1;
    const double slope = slopeAtCrossings(values, at, halfSpan);
    if (!(slope > 0)) return {t.swing, std::nullopt, rough};
    // Each period passes the thresholds twice, rising and falling.
    const bool sharp = static_cast<double>(facts.betweenThresholds) <
                       kSharpEdgeSamples * 2 * static_cast<double>(at.size());
    const double noise = facts.noise / std::sqrt(static_cast<double>(window));
    std::vector<CrossingGroup> groups{{at, noise / slope}};
    if (auto falling = fallingGroup(values, t, rough, halfSpan, noise))
        groups.push_back(std::move(*falling));
    return {t.swing, fittedPeriod(groups, sharp), rough};
}

// The window that brings `noise` down to its share of the hysteresis, or
// `beyond` when that takes more (also for a flat record).
std::size_t robustWindow(double noise, double swing, std::size_t beyond) {
    const double target = kNoiseToHysteresis * kHysteresis * swing;
    const double window = std::ceil((noise / target) * (noise / target));
    return window < static_cast<double>(beyond) ? static_cast<std::size_t>(window) : beyond;
}

// The period from the rising crossings; `noise` in counts rms.
std::optional<double> risingPeriod(std::span<const double> values, double noise) {
    const Thresholds raw = thresholdsOf(values);
    const RecordFacts facts{
        noise, static_cast<std::size_t>(std::count_if(values.begin(), values.end(), [&](double v) {
            return v > raw.low && v < raw.high;
        }))};
    const auto maxWindow = static_cast<std::size_t>(static_cast<double>(values.size()) *
                                                    kMaxWindowPerPeriod / (kMinCrossings - 1));
    std::size_t window = 1;
    std::vector<double> smoothed(values.begin(), values.end());
    // Each pass smooths more: enough to keep the noise from crossing both
    // thresholds, and, once the crossings agree, for steeper ones.
    for (int pass = 0; pass < kMaxSmoothingPasses && !smoothed.empty(); ++pass) {
        const Attempt a = attempt(smoothed, window, facts);
        if (a.period) return a.period;
        std::size_t next = robustWindow(noise, a.swing, maxWindow + 1);
        if (a.roughPeriod) {
            next =
                std::max(next, static_cast<std::size_t>(kPreciseWindowPerPeriod * *a.roughPeriod));
        }
        if (next <= window || next > maxWindow) return std::nullopt;
        window = next;
        smoothed = movingAverage(values, window);
    }
    return std::nullopt;
}

}  // namespace

// A sawtooth's steep edge gives a period its slow one cannot, so the search
// is led by the falling crossings (the rising ones of the signal upside
// down) when the rising ones give none.
std::optional<double> stablePeriod(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    // The same either way up.
    const double noise = std::max(noiseLevel(values), kQuantisationNoise);
    if (const auto period = risingPeriod(values, noise)) return period;
    return risingPeriod(negated(values), noise);
}

}  // namespace demo
