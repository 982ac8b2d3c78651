// The viewer's frames drawn in its kept images, erased or cleared: over a
// sequence of frames with cursors and marks shown, settings changing, math and
// a reference on, persistence on and off again, each frame the window would
// paint is the picture of its content drawn afresh, pixel for pixel, while the
// window still holds the frames before it.
#include <gtest/gtest.h>

#include <cairo.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "apps/viewer/frame_producer.h"

namespace viewer {
namespace {

using Surface = std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)>;

// Returns a copy of the bytes, so the result outlives the surface it came from. It spans stride
// times height, row padding included: 1024 by 700 in RGB24 gives 4096 bytes a row, 2,867,200 in
// all.
std::vector<unsigned char> pixelsOf(cairo_surface_t *image) {
    // Cairo may still hold drawing back; the bytes are only sure to be complete after a flush.
    cairo_surface_flush(image);
    const unsigned char *data = cairo_image_surface_get_data(image);
    return {data,
            data + cairo_image_surface_get_stride(image) * cairo_image_surface_get_height(image)};
}

// The yardstick: the same content on a new surface, which cairo hands out zeroed, so nothing of an
// earlier frame can show through. The size has to be the frame's own, or the two byte vectors
// differ in length and compare unequal.
std::vector<unsigned char> drawnAfresh(demo::PictureSize size,
                                       const demo::PictureContent &content) {
    Surface image(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(size.width),
                                             static_cast<int>(size.height)),
                  cairo_surface_destroy);
    cairo_t *context = cairo_create(image.get());
    demo::drawScopePicture(context, size, content);
    cairo_destroy(context);
    return pixelsOf(image.get());
}

Settings sines() {
    Settings settings;
    scopesimSignalInit(&settings.scope.ch1, SCOPESIM_SINE, 1000, 1.0);
    scopesimSignalInit(&settings.scope.ch2, SCOPESIM_SINE, 3000, 0.5);
    settings.cursors.timeShown = true;
    settings.cursors.voltsShown = {true, true};
    return settings;
}

// One stage of the sequence: the change edits the settings as the stages before left them, then
// that many frames are made and compared.
struct Step {
    const char *what;
    std::function<void(Settings &)> change;
    int frames;
};

TEST(ViewerKeptFrames, EveryFrameIsItsPictureDrawnAfresh) {
    Settings settings = sines();
    std::string error;
    const auto instrument = Instrument::open(SourceChoice::Simulator, settings.scope, error);
    ASSERT_TRUE(instrument) << error;
    FrameProducer producer(*instrument, settings);
    // The order matters, since changes add up: CH2 goes off in one step and must come back in the
    // next, and math, once on, stays on to the end. The steps make 37 frames in all.
    const Step steps[] = {
        {"cursors and marks", [](Settings &) {}, 6},
        {"trigger level and cursors moved",
         [](Settings &s) {
             s.scope.triggerLevel = 150;
             s.cursors.time = {1.5, 6.0};
             s.cursors.volts[0] = {0.5, -0.25};
         },
         4},
        {"CH2 off, CH1 moved",
         [](Settings &s) {
             s.channelOn[1] = false;
             s.scope.ch1Position = 100;
         },
         4},
        {"both on, math",
         [](Settings &s) {
             s.channelOn[1] = true;
             s.scope.features.math.operation = demo::MathOperation::Add;
         },
         4},
        // Cursors across the screen would hide what persistence leaves.
        {"cursors hidden, persistence on",
         [](Settings &s) {
             s.cursors.timeShown = false;
             s.cursors.voltsShown = {false, false};
             s.scope.features.persistence.mode = demo::PersistenceMode::Decay;
         },
         4},
        {"persistence on, trigger moved",
         [](Settings &s) {
             // Relative to the current position; the sum is an int, hence the cast back.
             s.scope.triggerPosition = static_cast<uint16_t>(s.scope.triggerPosition + 20);
         },
         3},
        {"persistence off",
         [](Settings &s) { s.scope.features.persistence.mode = demo::PersistenceMode::Off; }, 4},
        {"another timebase, time cursors shown",
         [](Settings &s) {
             s.scope.timebase = static_cast<uint16_t>(s.scope.timebase + 1);
             s.cursors.timeShown = true;
         },
         4},
        {"a larger screen",
         [](Settings &s) {
             s.screenSize = {1024, 700};
         },
         4},
    };
    std::deque<std::shared_ptr<const Frame>> held;  // what the window still holds
    bool someErased = false;
    for (const Step &step : steps) {
        step.change(settings);
        producer.apply({Message::Kind::Settings, settings, {}});
        for (int i = 0; i < step.frames; ++i) {
            auto frame = producer.produce();
            // The content and the erase kind are those of the latest frame, so both are read
            // before the next one is produced.
            const bool persistence = producer.lastContent().overlays.persistence != nullptr;
            someErased = someErased || producer.lastErase() == Erase::Incremental;
            if (persistence) {
                EXPECT_EQ(producer.lastErase(), Erase::Full) << step.what;
            }
            // Compared inside EXPECT_TRUE, so a failure names the step and frame instead of
            // printing pixel bytes.
            EXPECT_TRUE(pixelsOf(frame->image.get()) ==
                        drawnAfresh(settings.screenSize, producer.lastContent()))
                << step.what << ", frame " << i;
            held.push_back(std::move(frame));
            // Dropped only after the new frame is in: from the third frame on, each is produced
            // while the two before it are still owned here.
            if (held.size() > 2) held.pop_front();
        }
    }
    // Without this the test would also pass if every frame were cleared in full, and partial
    // erasing would go untested.
    EXPECT_TRUE(someErased);
}

}  // namespace
}  // namespace viewer
