/*
 * Drives the viewer's window with synthetic mouse and key events sent through the XTEST extension.
 * The constructor opens the display and looks up the XTEST calls in libXtst at run time; whatever
 * fails is left as text in missing_. The input methods call through those pointers unchecked, so
 * they need missing_ to be empty. Clicks, wheel turns and typed text all break down into single
 * press and release events, which Xlib may buffer until sync().
 */
#include "tests/apps/viewer/window/x_input.h"

#include <X11/Xutil.h>
#include <dlfcn.h>

namespace viewer::testing {
namespace {

constexpr unsigned kWheelUp = 4;
constexpr unsigned kWheelDown = 5;

template <typename Function>
Function symbol(void *library, const char *name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

// The windows under `parent`, depth first.
void windowsUnder(Display *display, Window parent, std::vector<Window> &found) {
    // XQueryTree lists direct children only, hence the recursion; each list is Xlib's to allocate
    // and ours to free.
    Window root = 0, up = 0;
    Window *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(display, parent, &root, &up, &children, &count)) return;
    for (unsigned i = 0; i < count; ++i) {
        found.push_back(children[i]);
        windowsUnder(display, children[i], found);
    }
    if (children) XFree(children);
}

}  // namespace

XInput::XInput() {
    display_ = XOpenDisplay(nullptr);
    if (!display_) {
        missing_ = "no X display";
        return;
    }
    library_ = dlopen("libXtst.so.6", RTLD_NOW);
    if (!library_) {
        missing_ = "libXtst.so.6 not found";
        return;
    }
    using Motion = int (*)(Display *, int, int, int, unsigned long);
    using Button = int (*)(Display *, unsigned, Bool, unsigned long);
    fakeMotion_ = symbol<Motion>(library_, "XTestFakeMotionEvent");
    fakeButton_ = symbol<Button>(library_, "XTestFakeButtonEvent");
    fakeKey_ = symbol<Button>(library_, "XTestFakeKeyEvent");
    if (!fakeMotion_ || !fakeButton_ || !fakeKey_) missing_ = "libXtst lacks the XTEST calls";
}

// The display closes first: libXtst hooks into its closing, so that code must still be loaded.
XInput::~XInput() {
    if (display_) XCloseDisplay(display_);
    if (library_) dlclose(library_);
}

// Gives the root coordinates of the first window, parents before children, whose title starts with
// the given text; nullopt if none does.
std::optional<std::pair<int, int>> XInput::windowCorner(const std::string &title) const {
    if (!missing_.empty()) return std::nullopt;
    const Window root = DefaultRootWindow(display_);
    std::vector<Window> windows;
    windowsUnder(display_, root, windows);
    for (const Window window : windows) {
        XTextProperty name{};
        if (!XGetWMName(display_, window, &name) || !name.value) continue;
        const std::string text(reinterpret_cast<const char *>(name.value), name.nitems);
        XFree(name.value);
        if (!text.starts_with(title)) continue;
        int x = 0, y = 0;
        Window child = 0;
        // Translating the window's own 0,0 stays right when a window manager has put it inside a
        // frame.
        XTranslateCoordinates(display_, window, root, 0, 0, &x, &y, &child);
        return std::pair{x, y};
    }
    return std::nullopt;
}

// Screen -1 is the one the pointer is on; CurrentTime is 0, which here means no delay.
void XInput::moveTo(int x, int y) { fakeMotion_(display_, -1, x, y, CurrentTime); }

void XInput::button(unsigned number, bool press) {
    fakeButton_(display_, number, press ? True : False, CurrentTime);
}

void XInput::click(int x, int y) {
    moveTo(x, y);
    button(1, true);
    button(1, false);
}

// Each notch is one press and release: -2 clicks button 4 twice, 0 sends nothing.
void XInput::wheel(int notches) {
    const unsigned which = notches > 0 ? kWheelDown : kWheelUp;
    for (int i = 0; i < (notches > 0 ? notches : -notches); ++i) {
        button(which, true);
        button(which, false);
    }
}

void XInput::keyEvent(const char *name, bool press) {
    const KeyCode code = XKeysymToKeycode(display_, XStringToKeysym(name));
    fakeKey_(display_, code, press ? True : False, CurrentTime);
}

void XInput::key(const char *name, const std::vector<const char *> &modifiers) {
    for (const char *modifier : modifiers) keyEvent(modifier, true);
    keyEvent(name, true);
    keyEvent(name, false);
    // Released in reverse, so the first modifier pressed is the last let go.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) keyEvent(*it, false);
}

void XInput::type(const std::string &text) {
    struct Named {
        char character;
        const char *name;
    };
    // Letters and digits are their own keysym names, but these characters are not: "-1.5" goes out
    // as minus, 1, period, 5.
    static constexpr Named kNames[] = {
        {'.', "period"}, {'-', "minus"}, {'+', "plus"}, {' ', "space"}};
    for (const char character : text) {
        std::string name(1, character);
        for (const Named &named : kNames)
            if (named.character == character) name = named.name;
        key(name.c_str());
    }
}

// Flushes the buffered requests and waits until the X server has processed them, not until the
// viewer has reacted.
void XInput::sync() { XSync(display_, False); }

}  // namespace viewer::testing
