#pragma once
// The test's own mouse and keys on the X display, through the XTEST
// extension (libXtst, loaded at run time): the viewer gets them as a user's.
#include <X11/Xlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace viewer::testing {

class XInput {
public:
    XInput();
    ~XInput();
    XInput(const XInput &) = delete;
    XInput &operator=(const XInput &) = delete;

    // Empty when the display and XTEST are there, else why not.
    const std::string &missing() const { return missing_; }

    // The top-left corner on the screen of the window whose title begins
    // with `title`.
    std::optional<std::pair<int, int>> windowCorner(const std::string &title) const;

    void moveTo(int x, int y);
    void button(unsigned button, bool press);
    void click(int x, int y);
    // Wheel notches: down (towards the user) when positive.
    void wheel(int notches);
    // A key with the modifiers held ("Control_L", "Shift_L").
    void key(const char *name, const std::vector<const char *> &modifiers = {});
    void type(const std::string &text);
    // Every event so far has reached the server.
    void sync();

private:
    void keyEvent(const char *name, bool press);

    Display *display_ = nullptr;
    void *library_ = nullptr;
    int (*fakeMotion_)(Display *, int, int, int, unsigned long) = nullptr;
    int (*fakeButton_)(Display *, unsigned, Bool, unsigned long) = nullptr;
    int (*fakeKey_)(Display *, unsigned, Bool, unsigned long) = nullptr;
    std::string missing_;
};

}  // namespace viewer::testing
