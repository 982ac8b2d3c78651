// A channel whose record reaches the edge of the converter's scale is marked
// on the picture: an arrow inside the screen at the edge it passes, and
// "over range" after its settings; a channel within range has neither. The
// spectrum is drawn in its own channel's name and colour.
#include "apps/screen/over_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <vector>

#include "apps/screen/pictures.h"
#include "apps/screen/spectrum.h"
#include "tests/apps/viewer/pixels.h"

namespace {

using viewer::testing::Picture;
constexpr demo::PictureSize kSize{800, 600};

// A record of CH1 at the default 0.5 V/div with its 0 V line at position 80
// (sample 175), as the readout leaves it: words past 0 and 255 unclamped
// (a word of 65535 is -1).
std::vector<uint16_t> record(const std::function<double(double)> &volts) {
    std::vector<uint16_t> samples(SCOPE_SHORT_RECORD_SAMPLES);
    for (std::size_t i = 0; i < samples.size(); ++i) {
        const double t = static_cast<double>(i) / static_cast<double>(samples.size());
        const long value = std::lround(175 + volts(t) / 0.5 * 32);
        samples[i] = static_cast<uint16_t>(static_cast<int16_t>(value));
    }
    return samples;
}

std::function<double(double)> sine(double amplitude) {
    return [amplitude](double t) { return amplitude * std::sin(2 * std::numbers::pi * 10 * t); };
}

const demo::SettingsLine &lineOf(const demo::PictureContent &content, const char *label) {
    for (const demo::SettingsLine &line : content.settings)
        if (line.label == label) return line;
    static const demo::SettingsLine missing{};
    ADD_FAILURE() << "no line " << label;
    return missing;
}

// CH1's pixels in a strip as deep as an arrow's head along the top or bottom edge.
int edgePixels(const Picture &picture, const demo::Box &screen, bool top) {
    const double depth = std::max(10.0, std::round(screen.height / 24));
    const demo::Box strip{screen.left, top ? screen.top : screen.top + screen.height - depth,
                          screen.width, depth};
    return picture.countIn(strip, viewer::testing::kCh1Colour);
}

TEST(OverRange, ClippedChannelsAreMarkedOnTheScreenAndInTheirSettings) {
    struct Case {
        const char *name;
        std::function<double(double)> volts;
        bool above;
        bool below;
    };
    const Case cases[] = {
        // 3 V at 0.5 V/div lies past the top: without a mark the screen is empty.
        {"3 V DC", [](double) { return 3.0; }, true, false},
        {"-5 V DC", [](double) { return -5.0; }, false, true},
        {"sine of 3 V amplitude, clipped at both edges", sine(3), true, true},
        {"sine of 1 V amplitude, on the screen", sine(1), false, false},
    };
    const demo::Options o = demo::defaultOptions();
    const std::vector<uint16_t> ch2 = record([](double) { return 0.0; });
    const demo::ScreenLayout layout = demo::screenLayout(kSize);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const demo::PictureContent content = demo::pictureContent(o, record(c.volts), ch2, {});
        EXPECT_EQ(content.overRange[0].above, c.above);
        EXPECT_EQ(content.overRange[0].below, c.below);
        EXPECT_FALSE(content.overRange[1].any());
        // The words kept together (a no-break space) where the text wraps.
        const bool marked = lineOf(content, "CH1").value.ends_with(", over\xc2\xa0range");
        EXPECT_EQ(marked, c.above || c.below) << lineOf(content, "CH1").value;
        EXPECT_EQ(lineOf(content, "CH2").value.find("over"), std::string::npos);

        demo::PngCanvas canvas(kSize);
        demo::drawScopePicture(canvas.context(), kSize, content);
        cairo_surface_flush(cairo_get_target(canvas.context()));
        const Picture picture(cairo_get_target(canvas.context()));
        // An arrow's head is half of a square of its size: well over a trace's
        // few pixels crossing the strip; a channel within range leaves the
        // strips empty.
        const double size = std::max(10.0, std::round(layout.screen.height / 24));
        for (const bool top : {true, false}) {
            const int pixels = edgePixels(picture, layout.screen, top);
            if (top ? c.above : c.below) {
                EXPECT_GT(pixels, size * size / 3) << (top ? "top" : "bottom");
            } else {
                EXPECT_EQ(pixels, 0) << (top ? "top" : "bottom");
            }
        }
    }
}

TEST(OverRange, ArrowsSitWhereTheTraceLeavesTheScreen) {
    demo::Trace trace{};
    trace.fill(150);
    // A run over the top from column 100 to 199 and one under the bottom
    // from 300 to 309; a gap value (300 and up) is no sample.
    std::fill(trace.begin() + 100, trace.begin() + 200, 255);
    std::fill(trace.begin() + 300, trace.begin() + 310, 0);
    trace[50] = 320;
    const auto arrows = demo::overRangeArrows(trace, {true, true});
    ASSERT_EQ(arrows.size(), 2u);
    EXPECT_TRUE(arrows[0].top);
    EXPECT_NEAR(arrows[0].across, 150.0 / 500, 1.0 / 500);
    EXPECT_FALSE(arrows[1].top);
    EXPECT_NEAR(arrows[1].across, 305.0 / 500, 1.0 / 500);
    // The record passed the top outside the screen's part: the arrow goes
    // where the trace comes nearest, not onto the gap.
    demo::Trace near{};
    near.fill(100);
    near[400] = 240;
    near[20] = 310;
    const auto nearest = demo::overRangeArrows(near, {true, false});
    ASSERT_EQ(nearest.size(), 1u);
    EXPECT_NEAR(nearest[0].across, 400.5 / 500, 1e-9);
    EXPECT_TRUE(demo::overRangeArrows(near, {}).empty());
    // Wholly over the top: an eighth in, away from the trigger's mark.
    demo::Trace whole{};
    whole.fill(255);
    EXPECT_EQ(demo::overRangeArrows(whole, {true, false}).at(0).across, 0.125);
}

TEST(OverRange, WordsPastTheScaleCountAsItsEdges) {
    const uint16_t minusOne = 65535, high = 367;
    EXPECT_TRUE(demo::overRangeOf(std::vector<uint16_t>{100, minusOne}).below);
    EXPECT_TRUE(demo::overRangeOf(std::vector<uint16_t>{100, high}).above);
    EXPECT_FALSE(demo::overRangeOf(std::vector<uint16_t>{1, 254}).any());
}

TEST(SpectrumPicture, ShowsTheChannelItWasMadeOf) {
    const std::vector<uint16_t> samples = record(sine(1));
    auto spectrum = demo::channelSpectrum(samples, 80, 0.5, demo::kHannWindow, 1024, 1e6);
    ASSERT_TRUE(spectrum);
    spectrum->channel = 1;
    const auto lines = demo::spectrumSettingsLines(*spectrum, 0.5);
    EXPECT_EQ(lines.front().label, "CH2");
    for (const demo::SettingsLine &line : lines)
        EXPECT_NE(line.channel, std::optional<uint32_t>(0));
    demo::PngCanvas canvas(kSize);
    demo::drawSpectrumPicture(canvas.context(), kSize, *spectrum, lines);
    cairo_surface_flush(cairo_get_target(canvas.context()));
    const Picture picture(cairo_get_target(canvas.context()));
    const demo::Box whole{0, 0, kSize.width, kSize.height};
    EXPECT_GT(picture.countIn(whole, viewer::testing::kCh2Colour), 300);
    EXPECT_EQ(picture.countIn(whole, viewer::testing::kCh1Colour), 0);
    EXPECT_NE(demo::describeSpectrum(*spectrum).find("CH2 spectrum"), std::string::npos);
}

}  // namespace
