#pragma once
// A planned line as runs: the steps in a row that share one minor
// coordinate, which walkLine marks one after another. A writer fills a run
// of a shallow line as a span of a row and writes a run of a steep one with
// one store per row, with no test per pixel of where the line turns.
//
// Step s of a line of length L and minor span M has the minor offset
// floor(u / 2L), u = 2sM + L - 1 + t, where t is 1 when ties go toward a
// larger offset (the rounding of stepLine). Each step adds 2M to u and a new
// run starts where u passes the next multiple of 2L. With 2L = 2M * Q + R
// and u's remainder after a run's start below 2M, the next run lasts Q steps
// or Q + 1, so after the line's first run no run divides.
//
// The dotted pen's pattern is split over runs the same way: a phase carried
// from dash to dash, no division per pixel.

#include <algorithm>
#include <cstdint>

#include "common/drawing/line_raster.h"

namespace scope::drawing {

// The lengths of a line's runs after its first, Q steps or Q + 1 each, for
// a line of length L and minor span M > 0.
class RunLengths {
public:
    // A line's length and span are at most 2^32 - 1, so they divide in 32
    // bits; a span of 1, the usual steep segment of a trace, not at all.
    RunLengths(uint64_t length, uint64_t span)
        : twoL_(2 * length),
          twoM_(2 * span),
          steps_(span == 1 ? length : narrow(length) / narrow(span)),
          rest_(span == 1 ? 0 : 2 * (narrow(length) % narrow(span))) {}

    uint64_t twoL() const { return twoL_; }
    uint64_t twoM() const { return twoM_; }
    uint64_t steps() const { return steps_; }  // Q
    uint64_t rest() const { return rest_; }    // R

    // The steps of the run that starts with u's remainder `rest` (below 2M),
    // which moves on to the next run's.
    uint64_t next(uint64_t &rest) const {
        const uint64_t count = steps_ + (rest < rest_ ? 1 : 0);
        rest = rest + twoM_ * count - twoL_;
        return count;
    }

private:
    static uint32_t narrow(uint64_t value) { return static_cast<uint32_t>(value); }

    uint64_t twoL_;
    uint64_t twoM_;
    uint64_t steps_;
    uint64_t rest_;
};

// The first run of the visible steps: its minor offset from minor0, its
// steps, and u's remainder modulo 2L once it is passed.
struct FirstRun {
    uint64_t offset;
    uint64_t count;
    uint64_t rest;
};

inline FirstRun firstRunOf(uint64_t first, uint64_t length, uint64_t tieUp,
                           const RunLengths &runs) {
    const uint64_t twoL = runs.twoL(), twoM = runs.twoM();
    if (first == 0) {
        // u starts at L - 1 + t and the first run ends where it reaches 2L:
        // after ceil((L + 1 - t) / 2M) steps, which Q and R give without a
        // division of its own.
        const uint64_t q = runs.steps();
        const uint64_t count =
            q % 2 == 1 ? (q + 1) / 2 : q / 2 + (runs.rest() / 2 + 1 > tieUp ? 1 : 0);
        return {0, count, length - 1 + tieUp + twoM * count - twoL};
    }
    // first < 2^32 and span <= length < 2^32: the product fits.
    const uint64_t scaled = first * (twoM / 2);
    const uint64_t u = 2 * (scaled % length) + length - 1 + tieUp;  // below 4L
    const uint64_t offset = scaled / length + (u >= twoL ? 1 : 0);
    const uint64_t rest = u >= twoL ? u - twoL : u;
    const uint64_t count = (twoL - rest + twoM - 1) / twoM;
    return {offset, count, rest + twoM * count - twoL};
}

// Calls run(minor, firstStep, count) for each run of the planned steps whose
// minor coordinate lies within the line's minor bounds, in drawing order;
// steps count from the start point, as walkLine's do.
template <class Run>
void forEachRun(const LineSteps &line, Run &&run) {
    // Locals, not the plan: the caller's pixel stores may alias anything.
    const int64_t first = line.first, last = line.last;
    const int64_t minor0 = line.minor0, minorSign = line.minorSign;
    const int64_t low = line.minorLow, high = line.minorHigh;
    const auto emit = [&](uint64_t offset, int64_t from, int64_t count) {
        const int64_t minor = minor0 + minorSign * static_cast<int64_t>(offset);
        if (minor >= low && minor <= high) run(minor, from, count);
    };
    if (line.minorSpan == 0) return emit(0, first, last - first + 1);
    const RunLengths runs(line.length, line.minorSpan);
    const FirstRun start =
        firstRunOf(static_cast<uint64_t>(first), line.length, line.minorSign < 0 ? 1 : 0, runs);
    uint64_t offset = start.offset;
    auto count = static_cast<int64_t>(start.count);
    uint64_t rest = start.rest;
    for (int64_t from = first;; ++offset) {
        if (from + count - 1 >= last) return emit(offset, from, last - from + 1);
        emit(offset, from, count);
        from += count;
        count = static_cast<int64_t>(runs.next(rest));
    }
}

// The dashes of a dotted pen over consecutive runs: calls dash(firstStep,
// count) for each stretch of marked steps within a run.
class DashSplitter {
public:
    DashSplitter(uint64_t patternStart, int64_t firstStep)
        : next_(firstStep),
          phase_(static_cast<int64_t>((patternStart + static_cast<uint64_t>(firstStep)) %
                                      (2 * kDotRun))) {}

    template <class Dash>
    void split(int64_t from, int64_t count, Dash &&dash) {
        constexpr auto kRun = static_cast<int64_t>(kDotRun);
        // Runs beyond the bounds were left out: the pattern went on over them.
        if (from != next_) phase_ = (phase_ + (from - next_)) % (2 * kRun);
        next_ = from + count;
        for (int64_t done = 0; done < count;) {
            const bool marks = phase_ < kRun;
            const int64_t piece = std::min(count - done, (marks ? kRun : 2 * kRun) - phase_);
            if (marks) dash(from + done, piece);
            done += piece;
            phase_ += piece;
            if (phase_ == 2 * kRun) phase_ = 0;
        }
    }

private:
    int64_t next_;
    int64_t phase_;
};

}  // namespace scope::drawing
