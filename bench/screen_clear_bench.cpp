// The viewer's and the demo's screen clear and the viewer's kept layers, per
// frame: cairo_paint of the background beside the direct fill and a memset
// of the same bytes; and a whole scope frame drawn as a picture afresh,
// through one layer cleared or erased and then copied, and in the pool of
// kept images the viewer hands its window (no copy), with sparse traces (two
// sines of a few divisions), alone or with the viewer's settings text and
// marks, on 800 x 600, 1920 x 1080 and 3840 x 2160.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "apps/screen/image_fill.h"
#include "apps/viewer/layer_pool.h"
#include "apps/viewer/trace_layer.h"

namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;
using Context = std::unique_ptr<cairo_t, decltype(&cairo_destroy)>;

demo::PictureSize sizeOf(const benchmark::State &state) {
    return {static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1))};
}

struct Canvas {
    explicit Canvas(demo::PictureSize size)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size.width),
                                             static_cast<int>(size.height)),
                  cairo_surface_destroy),
          context(cairo_create(surface.get()), cairo_destroy) {}
    Surface surface;
    Context context;
};

void setBytes(benchmark::State &state, demo::PictureSize size) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * size.width * size.height *
                            4);
}

void ClearCairoPaint(benchmark::State &state) {
    const demo::PictureSize size = sizeOf(state);
    Canvas canvas(size);
    for (auto _ : state) {
        cairo_set_source_rgb(canvas.context.get(), 12 / 255.0, 14 / 255.0, 20 / 255.0);
        cairo_paint(canvas.context.get());
        cairo_surface_flush(canvas.surface.get());
        benchmark::ClobberMemory();
    }
    setBytes(state, size);
}

void ClearDirectFill(benchmark::State &state) {
    const demo::PictureSize size = sizeOf(state);
    Canvas canvas(size);
    for (auto _ : state) {
        demo::fillWithColour(canvas.context.get(), demo::kScreenBackground);
        benchmark::ClobberMemory();
    }
    setBytes(state, size);
}

void ClearMemset(benchmark::State &state) {
    const demo::PictureSize size = sizeOf(state);
    std::vector<uint32_t> pixels(std::size_t{size.width} * size.height);
    for (auto _ : state) {
        std::memset(pixels.data(), 0x14, pixels.size() * sizeof(uint32_t));
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    setBytes(state, size);
}

// Two sines moving a little each frame, as a running screen shows them; in
// the viewer's content, with the settings text and the trigger's marks.
demo::PictureContent sparseContent(std::size_t frame) {
    demo::PictureContent content;
    for (std::size_t channel = 0; channel < 2; ++channel) {
        demo::Trace trace{};
        for (std::size_t i = 0; i < trace.size(); ++i) {
            const double phase = static_cast<double>(i + 3 * frame + 40 * channel) / 125;
            trace[i] = static_cast<uint16_t>(128 + 40 * std::sin(2 * std::numbers::pi * phase));
        }
        content.traces[channel] = trace;
        content.positions[channel] = 128;
    }
    return content;
}

demo::PictureContent viewerContent(std::size_t frame) {
    const demo::Options o = demo::defaultOptions();
    std::array<std::vector<uint16_t>, 2> records;
    for (std::size_t channel = 0; channel < 2; ++channel) {
        records[channel].resize(SCOPE_GROUND_LINE_ENTRIES);
        for (std::size_t i = 0; i < records[channel].size(); ++i) {
            const double phase = static_cast<double>(i + 3 * frame + 40 * channel) / 2500;
            records[channel][i] =
                static_cast<uint16_t>(128 + 40 * std::sin(2 * std::numbers::pi * phase));
        }
    }
    demo::PictureContent content = demo::pictureContent(o, records[0], records[1], {1e6, false});
    content.trigger = demo::triggerMark(o);
    return content;
}

constexpr std::size_t kFrames = 64;

// The frames' contents, made before the clock runs: range(2) 1 is the viewer's.
std::vector<demo::PictureContent> contents(const benchmark::State &state) {
    std::vector<demo::PictureContent> all;
    for (std::size_t frame = 0; frame < kFrames; ++frame)
        all.push_back(state.range(2) ? viewerContent(frame) : sparseContent(frame));
    return all;
}

void FramePicture(benchmark::State &state) {
    const demo::PictureSize size = sizeOf(state);
    const auto frames = contents(state);
    Canvas canvas(size);
    std::size_t frame = 0;
    for (auto _ : state) {
        demo::drawScopePicture(canvas.context.get(), size, frames[frame++ % kFrames]);
        cairo_surface_flush(canvas.surface.get());
    }
}

void FrameLayer(benchmark::State &state, viewer::Erase erase) {
    const demo::PictureSize size = sizeOf(state);
    const auto frames = contents(state);
    Canvas canvas(size);
    viewer::TraceLayer layer;
    std::size_t frame = 0;
    for (auto _ : state) {
        layer.drawFrame(canvas.context.get(), size, frames[frame++ % kFrames], erase);
        cairo_surface_flush(canvas.surface.get());
    }
}

void FrameLayerCleared(benchmark::State &state) { FrameLayer(state, viewer::Erase::Full); }
void FrameLayerErased(benchmark::State &state) { FrameLayer(state, viewer::Erase::Incremental); }

// The viewer's path: each frame drawn in a kept image of the pool, erased or
// cleared as the previous pixels say, while the window holds the frame before.
void FrameKept(benchmark::State &state) {
    const demo::PictureSize size = sizeOf(state);
    const auto frames = contents(state);
    viewer::LayerPool pool;
    std::shared_ptr<cairo_surface_t> shown;
    std::size_t frame = 0, erased = 0;
    for (auto _ : state) {
        shown = pool.draw(size, frames[frame++ % kFrames]);
        erased += pool.lastErase() == viewer::Erase::Incremental;
    }
    state.counters["erased"] =
        static_cast<double>(erased) / static_cast<double>(std::max<std::size_t>(frame, 1));
}

void sizes(benchmark::internal::Benchmark *b) {
    b->Args({800, 600})->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);
}

// Each size with the sparse content (0) and the viewer's (1).
void framesAndSizes(benchmark::internal::Benchmark *b) {
    b->ArgNames({"width", "height", "viewer"});
    for (const int64_t viewerContent : {0, 1})
        for (const auto &[width, height] : {std::pair{800, 600}, {1920, 1080}, {3840, 2160}})
            b->Args({width, height, viewerContent});
    b->Unit(benchmark::kMicrosecond);
}

BENCHMARK(ClearCairoPaint)->Apply(sizes);
BENCHMARK(ClearDirectFill)->Apply(sizes);
BENCHMARK(ClearMemset)->Apply(sizes);
BENCHMARK(FramePicture)->Apply(framesAndSizes);
BENCHMARK(FrameLayerCleared)->Apply(framesAndSizes);
BENCHMARK(FrameLayerErased)->Apply(framesAndSizes);
BENCHMARK(FrameKept)->Apply(framesAndSizes);

}  // namespace
