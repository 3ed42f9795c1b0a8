// The few Xlib and XTest calls of the X runner.
#include "XLow.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xfixes.h>
#include <X11/keysym.h>

#include <vector>

namespace e2e::x {

// Hands back the Xlib Display as an opaque pointer, closing it again when the server lacks XTest
// so that every non-null result can take fake input.
void* Open(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    if (!d) return nullptr;
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(d, &ev, &err, &major, &minor)) {
        XCloseDisplay(d);
        return nullptr;
    }
    return d;
}

void Close(void* display) {
    if (display) XCloseDisplay(static_cast<Display*>(display));
}

void Click(void* display, int x, int y) {
    auto* d = static_cast<Display*>(display);
    // Screen -1 moves the pointer on the current screen; the press and release then land where it
    // stopped.
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    // Flushes and waits, so the click has reached the server before the caller goes on.
    XSync(d, False);
}

bool Key(void* display, unsigned long keysym, int modifiers) {
    auto* d = static_cast<Display*>(display);
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (code == 0) return false;
    // A symbol on the second level of its key needs Shift.
    if (XkbKeycodeToKeysym(d, code, 0, 0) != keysym && XkbKeycodeToKeysym(d, code, 0, 1) == keysym)
        modifiers |= 1;
    // Modifiers go down in the order Control, Alt, Shift and come up in reverse, so the key itself
    // is pressed and released while all of them are held.
    std::vector<KeyCode> mods;
    if (modifiers & 2) mods.push_back(XKeysymToKeycode(d, XK_Control_L));
    if (modifiers & 4) mods.push_back(XKeysymToKeycode(d, XK_Alt_L));
    if (modifiers & 1) mods.push_back(XKeysymToKeycode(d, XK_Shift_L));
    for (KeyCode m : mods) XTestFakeKeyEvent(d, m, True, CurrentTime);
    XTestFakeKeyEvent(d, code, True, CurrentTime);
    XTestFakeKeyEvent(d, code, False, CurrentTime);
    for (auto it = mods.rbegin(); it != mods.rend(); ++it)
        XTestFakeKeyEvent(d, *it, False, CurrentTime);
    XSync(d, False);
    return true;
}

void Sync(void* display) {
    XSync(static_cast<Display*>(display), False);
}

bool PointerBusy(void* display) {
    XFixesCursorImage* image = XFixesGetCursorImage(static_cast<Display*>(display));
    // With no cursor image the pointer counts as not busy.
    if (!image) return false;
    // A cursor without a name becomes the empty string, which matches none of the busy names.
    const std::string name = image->name ? image->name : "";
    XFree(image);
    for (const char* busy : {"wait", "watch", "progress", "left_ptr_watch", "half-busy"})
        if (name == busy) return true;
    return false;
}

unsigned long KeysymOfName(const char* name) {
    return XStringToKeysym(name);
}

}  // namespace e2e::x
