// Pictures of an X display's whole screen, through Xlib.
#include "ScreenGrab.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace e2e {

// A null display name opens whatever DISPLAY names. FDisplay stays null on failure, which Ok() and
// Grab test.
TXScreen::TXScreen() : FDisplay(XOpenDisplay(nullptr)) {}

TXScreen::~TXScreen() {
    if (FDisplay) XCloseDisplay(static_cast<Display*>(FDisplay));
}

// Reads the root window at its full size in one ZPixmap image and copies it pixel by pixel. It
// returns false before touching the outputs when there is no display, no attributes, a zero size
// or no image.
bool TXScreen::Grab(std::vector<std::uint32_t>& pixels, int& width, int& height) {
    auto* d = static_cast<Display*>(FDisplay);
    if (!d) return false;
    const Window root = DefaultRootWindow(d);
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, root, &a) || a.width <= 0 || a.height <= 0) return false;
    XImage* image = XGetImage(d, root, 0, 0, static_cast<unsigned>(a.width),
                              static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    if (!image) return false;
    width = a.width;
    height = a.height;
    // The size is multiplied in size_t so that large screens cannot overflow int.
    pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // A TrueColor screen of 24 bits: the pixel is 0xRRGGBB.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)] =
                static_cast<std::uint32_t>(XGetPixel(image, x, y) & 0xFFFFFF);
    // The image is freed only after every pixel has been copied out.
    XDestroyImage(image);
    return true;
}

}  // namespace e2e
