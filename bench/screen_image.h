#pragma once
// The screen the benchmarks draw on, as an application has it: an RGB24
// cairo image, cleared with a plain fill of its pixels, then the grid and
// two traces drawn through the public C API. Also the memory work each step
// stands for, timed the same way, to print beside it.
#include <cairo.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <vector>

#include "bench/pixel_fill.h"
#include "scope/scopekit.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

constexpr uint32_t kBackground = 0xFF000000u;
constexpr TraceColor kCh1Colour{255, 255, 0};
constexpr TraceColor kCh2Colour{0, 255, 255};

class ScreenImage {
public:
    ScreenImage(int width, int height)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height)),
          context_(cairo_create(surface_)),
          geometry_{static_cast<uint16_t>(width), static_cast<uint16_t>(height), 0, 0, 0, 0} {}
    ScreenImage(const ScreenImage &) = delete;
    ScreenImage &operator=(const ScreenImage &) = delete;
    ~ScreenImage() {
        cairo_destroy(context_);
        cairo_surface_destroy(surface_);
    }

    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }
    std::size_t bytes() const {
        return static_cast<std::size_t>(cairo_image_surface_get_stride(surface_)) *
               static_cast<std::size_t>(height());
    }

    // The whole image in the background colour, as a fill of its pixels: one
    // fill where the rows lie back to back (cairo's RGB24 and ARGB32 images
    // at every width), else one per row.
    void clear() {
        cairo_surface_flush(surface_);
        const auto stride = static_cast<std::size_t>(cairo_image_surface_get_stride(surface_));
        unsigned char *data = cairo_image_surface_get_data(surface_);
        const auto rows = static_cast<std::size_t>(height());
        const auto pixels = static_cast<std::size_t>(width());
        const auto rowStart = [&](std::size_t y) {
            return reinterpret_cast<uint32_t *>(data + y * stride);
        };
        if (stride == pixels * sizeof(uint32_t))
            fillPixels(rowStart(0), rows * pixels, kBackground);
        else
            for (std::size_t y = 0; y < rows; ++y) fillPixels(rowStart(y), pixels, kBackground);
        cairo_surface_mark_dirty(surface_);
    }
    // The same through cairo, as applications used to clear.
    void paint() {
        cairo_set_source_rgb(context_, 0, 0, 0);
        cairo_paint(context_);
    }
    void grid() { sdMainPanelDrawGrid(context_, &geometry_); }
    void traces(const uint16_t *trace1, const uint16_t *trace2) {
        sdDisplayData(context_, &geometry_, 1, trace1, &kCh1Colour);
        sdDisplayData(context_, &geometry_, 1, trace2, &kCh2Colour);
    }
    void finish() { cairo_surface_flush(surface_); }

    // The pixels not in the background colour.
    std::size_t marked() {
        cairo_surface_flush(surface_);
        const int stride = cairo_image_surface_get_stride(surface_);
        const unsigned char *data = cairo_image_surface_get_data(surface_);
        std::size_t count = 0;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) {
                uint32_t pixel = 0;
                std::memcpy(&pixel, data + static_cast<std::ptrdiff_t>(y) * stride + 4 * x, 4);
                count += (pixel | kBackground) != kBackground ? 1 : 0;
            }
        return count;
    }

private:
    cairo_surface_t *surface_;
    cairo_t *context_;
    PanelGeometry geometry_;
};

// memset and memcpy of a given number of bytes, on buffers of their own,
// kept from being optimised away.
class MemoryReference {
public:
    explicit MemoryReference(std::size_t largest) : from_(largest, 1), to_(largest, 0) {}

    double memsetSeconds(std::size_t bytes) {
        const auto start = Clock::now();
        std::memset(to_.data(), static_cast<int>(++round_ & 0x7F), bytes);
        escape(to_.data());
        return secondsSince(start);
    }
    double memcpySeconds(std::size_t bytes) {
        const auto start = Clock::now();
        std::memcpy(to_.data(), from_.data(), bytes);
        escape(to_.data());
        return secondsSince(start);
    }

private:
    static void escape(void *p) { asm volatile("" : : "g"(p) : "memory"); }

    std::vector<unsigned char> from_;
    std::vector<unsigned char> to_;
    unsigned round_ = 0;
};

}  // namespace bench
