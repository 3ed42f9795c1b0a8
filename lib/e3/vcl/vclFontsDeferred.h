// The font substitutes of a program that registers them itself, after other start-up work.
#pragma once

namespace vcl {

// Called before the program's TQApplication is created: the font configuration (the font
// library's configuration files and font list, most of a start's font work) begins to be read
// on a thread of its own, and that application does not register the font substitutes. The
// program calls RegisterFontSubstitutes itself, which waits for that reading, before it
// builds any window.
void DeferFontSubstitutes();

// For TQApplication: whether DeferFontSubstitutes was called since the last application was
// created (true once).
bool TakeFontSubstitutesDeferred();

}  // namespace vcl
