// Accessibility of the controls: what a screen reader (over AT-SPI, through Qt's bridge) reads
// and operates. One factory, installed once at start, makes the interface of each control's
// peer widget; the interfaces ask the control for role, name, description, state, value and
// actions every time, and the controls tell the assistive technology what changed
// (vcl::NotifyAccessible). Controls that wrap a Qt widget keep Qt's own interface; the
// factory gives those widgets the name of the label that names them.
#pragma once

#include <string>

class QWidget;

namespace vcl {
class TControl;
}

namespace e3 {

// Installs the factory and the library's notifier; a second call does nothing.
void InstallAccessibility();

// Makes a plain widget (a notice label laid over a window) read as an alert: whenever it shows,
// its text is announced (Announce). Call it before the widget is shown.
void SpeakAsAlert(QWidget* w);

// Tells a screen reader `text` at once, whatever has the focus: the control `w` (the control
// whose state changed; for a window, the control that has its focus) shows a notification of
// that text, which the screen reader reads out where the user is. Nothing happens while none
// listens, while the window is hidden or where the text is empty.
void Announce(QWidget* w, const std::string& text);

// Answers the questions a screen reader has put to the program (over Qt's bridge) and nothing
// else; called on the GUI thread while a long job holds it (the wait pulse), so that what the
// window announced before the job is read out, not dropped as the reader waits in vain for the
// program. Does nothing elsewhere, or while none listens.
void AnswerScreenReader();

// The name a screen reader reads for a control: its caption (without the accelerator mark);
// for a field, list or grid, the label that names it (NamingLabel), else the caption of the
// group box around it, else the short part of its hint, else the page that shows it (the
// caption of the current page tab of its window's page bar), else the caption of its frame or
// window; for other controls without a caption, the short part of the hint.
std::string AccessibleName(const vcl::TControl& c);

// What a picture shows, read from its name: the file extension and a size word at the end go,
// the words of the name are parted ("errorSmall.png" reads "Error", "Attachment.png"
// "Attachment").
std::string ImageMeaning(const std::string& imageName);

// What a picture shows in the session's language: its meaning looked up as the library's word
// "e3Accessible.Picture.<meaning, blanks written _>" (Word), the English meaning without a
// look-up. A grid names a column whose title is a picture so.
std::string PictureName(const std::string& imageName);

// A tick's state in the session's words ("e3Accessible.Tick.Checked", "checked"; ".Unchecked",
// "not checked"): what a tick cell reads, ticked or not, and what Space says when it changes.
std::string TickName(bool checked);

// The label that names a field: the label whose focus control it is, else the label of its box
// beside its first line or just above it, else a heading label just above it (or beside it) in
// another box of the window that names no field of its own box; or nullptr.
vcl::TControl* NamingLabel(const vcl::TControl& field);

}  // namespace e3
