#pragma once
// The fixed frame of a printable test report: four nested borders, the
// title, the product banner, the two channel captions with their colour
// swatches and a note caption with four ruled lines. Every position and font
// height is a fixed number of thousandths of the page's width or height.

#include <array>
#include <cstdint>
#include <string_view>

#include "common/drawing/drawing_surface.h"

namespace scope::report {

// Thousandths of the page's width (X) or height (Y), truncated toward zero.
struct PageScale {
    PageScale(int32_t width, int32_t height);

    int32_t x(int32_t thousandths) const;
    int32_t y(int32_t thousandths) const;
    // The page's width or height less x() or y(): the right and bottom
    // edges of a border sit that far in from the page's own edges.
    int32_t inFromRight(int32_t thousandths) const;
    int32_t inFromBottom(int32_t thousandths) const;

    int32_t width;
    int32_t height;
    double sx;
    double sy;
};

// A border: left X(side), top Y(top), right W - X(side), bottom H - Y(bottom).
struct Border {
    int32_t side;
    int32_t top;
    int32_t bottom;
};
inline constexpr std::array<Border, 4> kBorders{{
    {10, 30, 10},
    {15, 35, 15},
    {16, 36, 16},
    {17, 37, 17},
}};

struct FontSpec {
    int32_t heightThousandths;  // of the page's height
    const char *face;
};
inline constexpr FontSpec kTitleFont{50, "Arial Bold Italic"};
inline constexpr FontSpec kCaptionFont{25, "Arial Bold Italic"};
inline constexpr FontSpec kNoteFont{25, "Times New Roman Bold Italic"};

struct Caption {
    std::string_view text;
    int32_t x;
    int32_t y;
};
// The title is centred on X(500) with its top at Y(50).
inline constexpr std::string_view kTitle = "TEST REPORT";
inline constexpr int32_t kTitleCentre = 500;
inline constexpr int32_t kTitleTop = 50;
inline constexpr std::array<Caption, 3> kCaptions{{
    {"VELMAR-88 PX", 700, 100},
    {"CH1 :", 100, 710},
    {"CH2 :", 480, 710},
}};
inline constexpr Caption kNoteCaption{"Note  :", 50, 830};

// A filled rectangle given as its four corners: (left, top), (left, bottom),
// (right, bottom), (right, top).
struct Swatch {
    int32_t left;
    int32_t right;
    int32_t top;
    int32_t bottom;
    drawing::Colour colour;
};
inline constexpr std::array<Swatch, 2> kSwatches{{
    {190, 300, 713, 730, drawing::rgb(0, 0, 0)},
    {570, 680, 713, 730, drawing::rgb(255, 0, 255)},
}};

struct RuledLine {
    int32_t from;
    int32_t to;
    int32_t y;
};
inline constexpr std::array<RuledLine, 4> kRuledLines{{
    {160, 950, 850},
    {50, 950, 890},
    {50, 950, 930},
    {50, 950, 970},
}};

// Draws the frame of a width x height page with the surface's own pen, brush
// and text colour, selecting only fonts; gives what selecting the entry font
// again at the end returned.
drawing::Object drawReportPage(drawing::DrawingSurface &surface, int32_t width, int32_t height);

}  // namespace scope::report
