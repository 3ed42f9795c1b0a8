// The few Xlib and XTest calls of the X runner, kept apart from Qt's headers (Xlib's macros
// clash with Qt's names).
#pragma once

#include <string>

namespace e2e::x {

// A connection to the display, or nullptr when it cannot be opened or has no XTest.
void* Open(const std::string& display);
void Close(void* display);
// Moves the pointer to a point of the screen (native pixels) and clicks the left button.
void Click(void* display, int x, int y);
// Presses and releases the key of a key symbol with the modifiers held (bits: 1 Shift,
// 2 Control, 4 Alt); false when no key of the keyboard gives that symbol.
bool Key(void* display, unsigned long keysym, int modifiers);
// Waits until the server has handled every request sent so far.
void Sync(void* display);
// Whether the pointer the screen shows now is a busy one: the theme's "wait" or "watch", or the
// arrow with a busy sign ("progress", "left_ptr_watch"); an animated one carries its name on
// its first frame.
bool PointerBusy(void* display);

// Key symbols the runner uses.
unsigned long KeysymOfName(const char* name);

}  // namespace e2e::x
