// scopeview driven with the mouse and the keys as a user drives it, under
// the test's X display: the wheel over the panel, the keys in the trigger
// level's text, and the cursors dragged and stepped on the screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "apps/screen/pictures.h"
#include "tests/apps/viewer/window/viewer_run.h"
#include "tests/apps/viewer/window/x_input.h"

namespace viewer::testing {
namespace {

constexpr const char *kTitle = "scopeview: ";

// Turns a place in the window's widgets into one on the X screen.
struct Placer {
    XInput &input;
    std::pair<int, int> corner{};
    bool found = false;

    void locate(const Layout &layout) {
        const auto at = input.windowCorner(kTitle);
        found = at.has_value();
        if (at)
            corner = {at->first + static_cast<int>(layout.originX),
                      at->second + static_cast<int>(layout.originY)};
    }
    int x(double windowX) const { return corner.first + static_cast<int>(std::lround(windowX)); }
    int y(double windowY) const { return corner.second + static_cast<int>(std::lround(windowY)); }
};

class ViewerInput : public ::testing::Test {
protected:
    void SetUp() override {
        if (!input_.missing().empty()) GTEST_SKIP() << input_.missing();
    }
    XInput input_;
};

double printedNumber(const ViewerRun &run, const std::string &name) {
    const auto found = run.printed.find(name);
    return found == run.printed.end() ? NAN : std::stod(found->second);
}

// The wheel over a spin button scrolls the panel as it does over the rest
// of it; the spin's value stays.
TEST_F(ViewerInput, WheelOverASpinButtonScrollsThePanelAndLeavesItsValue) {
    Placer place{input_};
    const ViewerRun run = runInteractive(
        "--size 1280x800",
        "wait=3;where;await;wait=3;where;print=ch1-pos;await;wait=3;where;shot=panel-end.png;quit",
        [&](int await, const Layout &layout) {
            place.locate(layout);
            const demo::Box &spin = layout.ch1Position;
            // Over the spin's text, away from its buttons; then on to the
            // panel's end, over whatever comes under the pointer.
            input_.moveTo(place.x(spin.left + spin.width * 0.2),
                          place.y(spin.top + spin.height / 2));
            input_.wheel(await == 0 ? 3 : 40);
            input_.sync();
        });
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(place.found) << "no window titled " << kTitle;
    ASSERT_GE(run.layouts.size(), 2u) << run.output;
    // At 1280 x 800 the panel is taller than the window: it scrolls.
    EXPECT_GT(run.layouts[0].scrollable, 100);
    EXPECT_EQ(run.layouts[0].scrolled, 0);
    EXPECT_GT(run.layouts[1].scrolled, 60) << run.output;
    EXPECT_EQ(run.printed.at("ch1-pos"), "80");
    // The whole panel can be reached.
    ASSERT_EQ(run.layouts.size(), 3u) << run.output;
    EXPECT_EQ(run.layouts[2].scrolled, run.layouts[2].scrollable) << run.output;
}

// Ctrl+A in the level's text selects it (and starts no autoset); what is
// typed then replaces it; Ctrl+R there runs nothing, and on the screen it
// stops the acquisition.
TEST_F(ViewerInput, KeysInTheLevelFieldAreTheFieldsAndOutsideItTheWindows) {
    Placer place{input_};
    const ViewerRun run = runInteractive(
        "--size 1280x800",
        "wait=3;where;await;wait=3;where;await;wait=3;print=level;print=run;await;wait=3;"
        "print=run;quit",
        [&](int await, const Layout &layout) {
            place.locate(layout);
            if (await == 0) {
                const demo::Box &level = layout.level;
                input_.click(place.x(level.left + 20), place.y(level.top + level.height / 2));
                input_.key("a", {"Control_L"});
            } else if (await == 1) {
                input_.type("0.5");
                input_.key("Return");
                // Ctrl+R in the field is no run/stop.
                input_.key("r", {"Control_L"});
            } else {
                // Out of the field, on the screen, the keys are the window's.
                const demo::Box &area = layout.area;
                input_.click(place.x(area.left + area.width / 2), place.y(area.top + 10));
                input_.key("r", {"Control_L"});
            }
            input_.sync();
        });
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(place.found);
    ASSERT_EQ(run.layouts.size(), 2u) << run.output;
    EXPECT_EQ(run.layouts[1].focus, "level") << run.output;
    EXPECT_EQ(run.layouts[1].selection, "0-7 of '+0.00 V'") << run.output;
    EXPECT_EQ(run.output.find("autoset:"), std::string::npos) << run.output;
    // +0.5 V on CH1 (0.5 V/div, 0 V at position 80): 32 positions up.
    EXPECT_EQ(run.printed.at("level"), "48") << run.output;
    // Printed once in the field, then once after Ctrl+R on the screen.
    const std::size_t firstRun = run.output.find("run=");
    EXPECT_EQ(run.output.substr(firstRun, 7), "run=on\n") << run.output;
    EXPECT_EQ(run.printed.at("run"), "off") << run.output;
}

// T1 dragged from 2.5 to 4 divisions, then stepped with the arrow keys; CH1's
// first voltage cursor dragged from +1 V to +0.5 V.
TEST_F(ViewerInput, CursorsDragWithTheMouseAndStepWithTheKeys) {
    Placer place{input_};
    const ViewerRun run =
        runInteractive("--size 1280x800",
                       "cursors-time=on;cursors-ch1=on;wait=3;where;await;wait=3;print=cursor-t1;"
                       "print=cursor-ch1-v1;await;wait=3;print=cursor-t1;shot=after.png;quit",
                       [&](int await, const Layout &layout) {
                           place.locate(layout);
                           if (await == 0) {
                               const demo::Box &s = layout.screen;
                               const int middle = place.y(layout.area.top + s.top + s.height * 0.7);
                               const auto atDivisions = [&](double d) {
                                   return place.x(layout.area.left + s.left + d * s.width / 10);
                               };
                               input_.moveTo(atDivisions(2.5), middle);
                               input_.button(1, true);
                               for (double d = 2.6; d <= 4.0 + 1e-9; d += 0.3)
                                   input_.moveTo(atDivisions(d), middle);
                               input_.moveTo(atDivisions(4), middle);
                               input_.button(1, false);
                               // CH1's +1 V line: 2 divisions above its 0 V line at position 80.
                               const auto row = [&](double volts) {
                                   return place.y(layout.area.top + s.top +
                                                  (80 - volts / 0.5 * 32) * s.height / 256);
                               };
                               const int across = atDivisions(8.5);
                               input_.moveTo(across, row(1));
                               input_.button(1, true);
                               input_.moveTo(across, row(0.75));
                               input_.moveTo(across, row(0.5));
                               input_.button(1, false);
                               // The keys move the cursor chosen last: T1 again.
                               input_.key("c");
                               input_.key("c");
                           } else {
                               for (int i = 0; i < 5; ++i) input_.key("Right");
                               input_.key("Left", {"Shift_L"});
                           }
                           input_.sync();
                       });
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_TRUE(place.found);
    EXPECT_NEAR(printedNumber(run, "cursor-ch1-v1"), 0.5, 0.02) << run.output;
    // 4 + 5 tenths - 1.
    EXPECT_NEAR(printedNumber(run, "cursor-t1"), 3.5, 0.02) << run.output;
    const Shot &after = shot(run, "after.png");
    const demo::Box &s = after.screen;
    const auto rows = after.picture.rowsWith(
        static_cast<int>(s.left + 3.5 * s.width / 10), static_cast<int>(s.top),
        static_cast<int>(s.top + s.height), demo::kTimeCursorColour);
    EXPECT_GT(static_cast<double>(rows.size()), s.height * 0.75) << "T1, selected, at 3.5";
}

}  // namespace
}  // namespace viewer::testing
