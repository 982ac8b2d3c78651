// The demo's pictures: the screen fits the picture with whole square
// divisions beside its text, and each digitised channel's trace, and only
// those, shows in its colour on the screen.
#include "apps/screen/pictures.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <vector>

namespace {

// Besides ordinary sizes this takes the smallest and largest picture the options allow and the two
// extreme shapes, 8000x240 and 320x8000, where one side alone limits the size of the square
// divisions.
TEST(DemoPictures, LayoutFitsTheScreenAndItsTextInThePicture) {
    const demo::PictureSize sizes[] = {{320, 240},   {800, 600},  {1024, 768},
                                       {8000, 8000}, {8000, 240}, {320, 8000}};
    for (const demo::PictureSize size : sizes) {
        const demo::ScreenLayout layout = demo::screenLayout(size);
        // The same rectangle is described twice, as margins in the panel geometry and as a box in
        // layout.screen. The two must agree, or the trace and whatever is placed by the box would
        // drift apart.
        const PanelGeometry &g = layout.geometry;
        const double width = g.width - g.leftMargin - g.rightMargin;
        const double height = g.height - g.topMargin - g.bottomMargin;
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        EXPECT_EQ(g.width, size.width);
        EXPECT_EQ(g.height, size.height);
        EXPECT_EQ(width, layout.screen.width);
        EXPECT_EQ(height, layout.screen.height);
        EXPECT_EQ(g.leftMargin, layout.screen.left);
        EXPECT_EQ(g.topMargin, layout.screen.top);
        // 10 by 8 square divisions of whole pixels.
        EXPECT_GT(width, 0);
        EXPECT_EQ(std::fmod(width, 10), 0);
        // With a width that is a multiple of 10, this also makes the height a multiple of 8: a
        // width of 500 gives divisions of 50 and needs a height of 400.
        EXPECT_EQ(width / 10, height / 8);
        // The text lies right of the screen, inside the picture.
        EXPECT_GT(layout.text.left, layout.screen.left + layout.screen.width);
        EXPECT_GT(layout.text.width, 0);
        EXPECT_LE(layout.text.left + layout.text.width, size.width);
        EXPECT_LE(layout.text.top + layout.text.height, size.height);
    }
}

// An image of the picture, and how many of its pixels inside a box have a
// colour.
class Image {
public:
    explicit Image(demo::PictureSize size)
        : surface_(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size.width),
                                              static_cast<int>(size.height))),
          context_(cairo_create(surface_)) {}
    ~Image() {
        cairo_destroy(context_);
        cairo_surface_destroy(surface_);
    }
    cairo_t *context() const { return context_; }

    // Counts exact matches only, so pixels blended by antialiasing are left out. The box is cut to
    // whole pixels, its right and bottom edges excluded, and must lie inside the image, as nothing
    // here checks it.
    int count(const demo::Box &box, demo::Rgb colour) {
        // Cairo may hold back drawing, so it has to be flushed before the pixels are read
        // directly.
        cairo_surface_flush(surface_);
        const unsigned char *data = cairo_image_surface_get_data(surface_);
        // Rows are stride bytes apart, which can be more than 4 x width.
        const int stride = cairo_image_surface_get_stride(surface_);
        // RGB24 keeps each pixel in a 32-bit word of the machine's byte order, red in bits 16 to
        // 23, green in 8 to 15 and blue in 0 to 7. The top byte is unused and is masked off before
        // comparing.
        const uint32_t wanted =
            uint32_t{colour.red} << 16 | uint32_t{colour.green} << 8 | colour.blue;
        int found = 0;
        for (int y = static_cast<int>(box.top); y < static_cast<int>(box.top + box.height); ++y) {
            for (int x = static_cast<int>(box.left); x < static_cast<int>(box.left + box.width);
                 ++x) {
                uint32_t pixel;
                std::memcpy(&pixel, data + y * stride + x * 4, sizeof pixel);
                found += (pixel & 0xFFFFFF) == wanted;
            }
        }
        return found;
    }

private:
    // Declared before the context because members are initialised in this order and the context is
    // created from the surface.
    cairo_surface_t *surface_;
    cairo_t *context_;
};

// A record of a sine on CH1 and a square on CH2, about their 0 V lines.
std::vector<uint16_t> wave(bool square, uint16_t zero) {
    std::vector<uint16_t> record(10240);
    for (std::size_t i = 0; i < record.size(); ++i) {
        const double s = std::sin(2 * std::numbers::pi * static_cast<double>(i) / 1000);
        // About 175 the sine runs from 111 to 239, and about 79 the square takes 47 and 111, so
        // both stay within 0 to 255.
        record[i] = static_cast<uint16_t>(zero + (square ? (s >= 0 ? 32 : -32) : 64 * s));
    }
    return record;
}

TEST(DemoPictures, EachDigitisedChannelsTraceShowsInItsColour) {
    constexpr demo::PictureSize size{800, 600};
    const demo::Box screen = demo::screenLayout(size).screen;
    // Mode 2 digitises both channels, 0 CH1 alone and 1 CH2 alone.
    for (const uint16_t channelMode : {uint16_t{2}, uint16_t{0}, uint16_t{1}}) {
        demo::Options o = demo::defaultOptions();
        o.channelMode = channelMode;
        // Both records are handed over in every mode, so a trace can be absent only because of the
        // channel mode.
        const auto content = demo::pictureContent(o, wave(false, 175), wave(true, 79), {});
        // A new image for each mode, so that no trace of the previous one is counted.
        Image image(size);
        demo::drawScopePicture(image.context(), size, content);
        SCOPED_TRACE("channel mode " + std::to_string(channelMode));
        EXPECT_EQ(image.count({0, 0, 1, 1}, demo::kScreenBackground), 1);
        for (uint32_t channel = 0; channel < 2; ++channel) {
            const int pixels = image.count(screen, demo::kScreenTraceColours[channel]);
            if (demo::digitised(o, channel)) {
                EXPECT_GT(pixels, 1000) << "channel " << channel;
            } else {
                // Zero also requires that nothing else on the screen is drawn in the colour of a
                // channel that is off.
                EXPECT_EQ(pixels, 0) << "channel " << channel;
            }
        }
    }
}

}  // namespace
