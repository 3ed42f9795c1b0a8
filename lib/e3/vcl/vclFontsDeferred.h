// The font substitutes of a program that registers them itself, after other start-up work.
#pragma once

namespace vcl {

// Called before the program's TQApplication is created: the font configuration (the font
// library's configuration files and font list, most of a start's font work) begins to be read
// on a thread of its own, and that application does not register the font substitutes on its
// own thread: once it is made, another thread registers them after the reading (the font
// database's listing with them) while the program does other start-up work. The program calls
// RegisterFontSubstitutes itself, which waits for both, before it builds any window or uses a
// font, and before its application goes.
void DeferFontSubstitutes();

// For TQApplication: whether DeferFontSubstitutes was called since the last application was
// created (true once).
bool TakeFontSubstitutesDeferred();

// For TQApplication, once made, when DeferFontSubstitutes was called: the substitutes are
// registered on a thread of their own after the reading (nothing when no reading was begun on
// a thread; RegisterFontSubstitutes then does it all).
void BeginFontSubstitutes();

}  // namespace vcl
