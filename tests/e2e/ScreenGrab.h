// Pictures of an X display's whole screen as the X server shows it, through a connection of
// their own (Xlib kept apart from Qt's headers, whose names its macros clash with).
#pragma once

#include <cstdint>
#include <vector>

namespace e2e {

class TXScreen {
public:
    // Opens the display that DISPLAY names; Ok() is false when it cannot be opened.
    TXScreen();
    ~TXScreen();
    TXScreen(const TXScreen&) = delete;
    TXScreen& operator=(const TXScreen&) = delete;
    bool Ok() const { return FDisplay != nullptr; }
    // The screen's pixels as 0xRRGGBB, row by row; false when it cannot be read.
    bool Grab(std::vector<std::uint32_t>& pixels, int& width, int& height);

private:
    void* FDisplay = nullptr;  // Display*
};

}  // namespace e2e
