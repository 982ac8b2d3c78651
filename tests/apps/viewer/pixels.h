#pragma once
// Pixel probes on the viewer's pictures: a frame's image surface or a PNG
// file, read through cairo.

#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "apps/screen/pictures.h"

namespace viewer::testing {

class Picture {
public:
    explicit Picture(cairo_surface_t *surface) : surface_(cairo_surface_reference(surface)) {
        cairo_surface_flush(surface_);
    }
    static Picture fromPng(const std::string &path) {
        cairo_surface_t *surface = cairo_image_surface_create_from_png(path.c_str());
        Picture picture(surface);
        cairo_surface_destroy(surface);
        return picture;
    }
    ~Picture() { cairo_surface_destroy(surface_); }
    Picture(const Picture &other) : surface_(cairo_surface_reference(other.surface_)) {}
    Picture &operator=(const Picture &) = delete;

    bool valid() const {
        return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS && width() > 0;
    }
    int width() const { return cairo_image_surface_get_width(surface_); }
    int height() const { return cairo_image_surface_get_height(surface_); }

    demo::Rgb at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width() || y >= height()) return {0, 0, 0};
        const unsigned char *row =
            cairo_image_surface_get_data(surface_) +
            static_cast<std::ptrdiff_t>(y) * cairo_image_surface_get_stride(surface_);
        uint32_t pixel = 0;
        std::copy_n(row + 4 * x, 4, reinterpret_cast<unsigned char *>(&pixel));
        return {static_cast<uint8_t>(pixel >> 16), static_cast<uint8_t>(pixel >> 8),
                static_cast<uint8_t>(pixel)};
    }
    // Within a few steps of the colour in each component (the window's
    // renderer may round).
    bool is(int x, int y, demo::Rgb colour, int tolerance = 8) const {
        const demo::Rgb p = at(x, y);
        return std::abs(p.red - colour.red) <= tolerance &&
               std::abs(p.green - colour.green) <= tolerance &&
               std::abs(p.blue - colour.blue) <= tolerance;
    }
    // The rows of column x, from top to bottom (exclusive), in the colour.
    std::vector<int> rowsWith(int x, int top, int bottom, demo::Rgb colour) const {
        std::vector<int> rows;
        for (int y = top; y < bottom; ++y)
            if (is(x, y, colour)) rows.push_back(y);
        return rows;
    }
    int countIn(const demo::Box &box, demo::Rgb colour) const {
        int count = 0;
        for (int y = static_cast<int>(box.top); y < static_cast<int>(box.top + box.height); ++y)
            for (int x = static_cast<int>(box.left); x < static_cast<int>(box.left + box.width);
                 ++x)
                if (is(x, y, colour)) ++count;
        return count;
    }
    // The topmost and bottommost rows of the colour within the box; -1 for none.
    std::pair<int, int> extent(const demo::Box &box, demo::Rgb colour) const {
        int first = -1, last = -1;
        for (int y = static_cast<int>(box.top); y < static_cast<int>(box.top + box.height); ++y)
            for (int x = static_cast<int>(box.left); x < static_cast<int>(box.left + box.width);
                 ++x)
                if (is(x, y, colour)) {
                    if (first < 0) first = y;
                    last = y;
                    break;
                }
        return {first, last};
    }

private:
    cairo_surface_t *surface_;
};

// The SDK's grid pen and its XY pen, on the viewer's dark screen.
inline constexpr demo::Rgb kGridColour{100, 100, 100};
inline constexpr demo::Rgb kXyColour{100, 250, 250};
inline constexpr demo::Rgb kCh1Colour = demo::kScreenTraceColours[0];
inline constexpr demo::Rgb kCh2Colour = demo::kScreenTraceColours[1];

// Where the trace drawing puts a position (0 at the top, 255 at the bottom).
inline double positionRow(const demo::Box &screen, double position) {
    return screen.top + position * screen.height / 256;
}

// The peaks of a trace across the screen: runs of columns where the colour
// reaches the top band of its extent.
inline int peaksAcross(const Picture &picture, const demo::Box &screen, demo::Rgb colour) {
    const auto [top, bottom] = picture.extent(screen, colour);
    if (top < 0) return 0;
    const int band = top + std::max(2, (bottom - top) / 10);
    int peaks = 0;
    bool inPeak = false;
    for (int x = static_cast<int>(screen.left) + 1;
         x < static_cast<int>(screen.left + screen.width) - 1; ++x) {
        bool high = false;
        for (int y = top; y <= band && !high; ++y) high = picture.is(x, y, colour);
        if (high && !inPeak) ++peaks;
        inPeak = high;
    }
    return peaks;
}

// Grid pixels down a column of the screen, as a fraction of its height.
inline double gridShare(const Picture &picture, const demo::Box &screen, int x) {
    const auto rows = picture.rowsWith(x, static_cast<int>(screen.top),
                                       static_cast<int>(screen.top + screen.height), kGridColour);
    return static_cast<double>(rows.size()) / screen.height;
}

}  // namespace viewer::testing
