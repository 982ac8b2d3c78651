// The drawing of one screen refresh, step by step, in pixels per second,
// beside a memset of the same bytes: the clear (a fill of every pixel, and
// cairo_paint for comparison) beside a memset of the whole image, the grid
// and the two traces each beside a memset of the bytes of the pixels they
// mark; the traces also drawn a second time at once, with their pixels in
// the cache, which leaves the work of the lines without the misses. Each step's figure is the
// median over the frames of one run, taken in turn with its reference so that both see the same
// machine.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "bench/screen_image.h"

namespace {

constexpr int kSizes[][2] = {{800, 600}, {1920, 1080}, {3840, 2160}};
constexpr int kTraceValues = 500;
constexpr double kSecondsPerStep = 0.25;

// Two traces of a few periods, the kind a running scope shows.
std::vector<uint16_t> trace(double period, double amplitude) {
    std::vector<uint16_t> values(kTraceValues);
    for (int i = 0; i < kTraceValues; ++i)
        values[static_cast<std::size_t>(i)] =
            static_cast<uint16_t>(128 + amplitude * std::sin(static_cast<double>(i) / period));
    return values;
}

double median(std::vector<double> values) {
    std::nth_element(values.begin(),
                     values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2), values.end());
    return values[values.size() / 2];
}

struct Step {
    const char *name;
    std::size_t pixels;
    double seconds;
    double memsetSeconds;
};

void printStep(const bench::ScreenImage &screen, const Step &s) {
    std::printf("%5dx%-5d %-12s %9zu %9.2f %9.1f %9.2f %9.1f %7.2f\n", screen.width(),
                screen.height(), s.name, s.pixels, s.seconds * 1e6,
                double(s.pixels) / s.seconds / 1e6, s.memsetSeconds * 1e6,
                double(s.pixels) / s.memsetSeconds / 1e6, s.seconds / s.memsetSeconds);
}

void measureSize(int width, int height) {
    bench::ScreenImage screen(width, height);
    bench::MemoryReference memory(screen.bytes());
    const std::vector<uint16_t> trace1 = trace(20, 100), trace2 = trace(13, 60);

    screen.clear();
    screen.grid();
    const std::size_t gridPixels = screen.marked();
    screen.clear();
    screen.traces(trace1.data(), trace2.data());
    const std::size_t tracePixels = screen.marked();
    const std::size_t screenPixels = screen.bytes() / 4;

    // One frame: clear, grid, traces, each timed, then the references.
    std::vector<double> clear, paint, grid, traces, again, clearRef, gridRef, traceRef;
    const auto start = bench::Clock::now();
    while (bench::secondsSince(start) < 4 * kSecondsPerStep || clear.size() < 50) {
        auto t = bench::Clock::now();
        screen.paint();
        screen.finish();
        paint.push_back(bench::secondsSince(t));
        t = bench::Clock::now();
        screen.clear();
        clear.push_back(bench::secondsSince(t));
        t = bench::Clock::now();
        screen.grid();
        grid.push_back(bench::secondsSince(t));
        t = bench::Clock::now();
        screen.traces(trace1.data(), trace2.data());
        traces.push_back(bench::secondsSince(t));
        t = bench::Clock::now();
        screen.traces(trace1.data(), trace2.data());
        again.push_back(bench::secondsSince(t));
        clearRef.push_back(memory.memsetSeconds(screen.bytes()));
        gridRef.push_back(memory.memsetSeconds(4 * gridPixels));
        traceRef.push_back(memory.memsetSeconds(4 * tracePixels));
    }
    const double clearMemset = median(clearRef);
    printStep(screen, {"clear (fill)", screenPixels, median(clear), clearMemset});
    printStep(screen, {"cairo_paint", screenPixels, median(paint), clearMemset});
    printStep(screen, {"grid", gridPixels, median(grid), median(gridRef)});
    printStep(screen, {"two traces", tracePixels, median(traces), median(traceRef)});
    printStep(screen, {"again (hot)", tracePixels, median(again), median(traceRef)});
}

}  // namespace

// With an argument, only the sizes whose width it names run: drawing_bench 1920.
int main(int argc, char **argv) {
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf(
        "per screen, median of the frames of one run; memset = the same bytes (4 per pixel "
        "marked) written by memset in the same frame\n");
    std::printf("%-11s %-12s %9s %9s %9s %9s %9s %7s\n", "size", "step", "pixels", "us", "Mpx/s",
                "memset_us", "Mpx/s", "ratio");
    for (const auto &size : kSizes) {
        if (!only.empty() && std::to_string(size[0]) != only) continue;
        measureSize(size[0], size[1]);
    }
    return 0;
}
