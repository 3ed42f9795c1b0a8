// Colours and fonts of the class library, mapped to Qt in one place.
#pragma once

#include <QColor>
#include <QFont>
#include <cstdint>
#include <functional>
#include <string>

#include "vclClasses.h"

namespace vcl {

// Colours keep the windowing library's values: 0x00BBGGRR, system colours 0xFF0000nn.
using TColor = int32_t;
constexpr TColor clBlack = 0x000000, clMaroon = 0x000080, clGreen = 0x008000, clNavy = 0x800000,
                 clGray = 0x808080, clSilver = 0xC0C0C0, clRed = 0x0000FF, clLime = 0x00FF00,
                 clYellow = 0x00FFFF, clBlue = 0xFF0000, clWhite = 0xFFFFFF, clNone = 0x1FFFFFFF,
                 clDefault = 0x20000000;
constexpr TColor clOlive = 0x008080, clPurple = 0x800080, clTeal = 0x808000, clFuchsia = 0xFF00FF,
                 clAqua = 0xFFFF00, clMoneyGreen = 0xC0DCC0, clSkyBlue = 0xF0CAA6,
                 clCream = 0xF0FBFF, clMedGray = 0xA4A0A0;
constexpr TColor clSystemColor = static_cast<TColor>(0xFF000000);
constexpr TColor clScrollBar = clSystemColor | 0, clBackground = clSystemColor | 1,
                 clActiveCaption = clSystemColor | 2, clInactiveCaption = clSystemColor | 3,
                 clMenu = clSystemColor | 4, clWindow = clSystemColor | 5,
                 clWindowFrame = clSystemColor | 6, clMenuText = clSystemColor | 7,
                 clWindowText = clSystemColor | 8, clCaptionText = clSystemColor | 9,
                 clActiveBorder = clSystemColor | 10, clInactiveBorder = clSystemColor | 11,
                 clAppWorkSpace = clSystemColor | 12, clHighlight = clSystemColor | 13,
                 clHighlightText = clSystemColor | 14, clBtnFace = clSystemColor | 15,
                 clBtnShadow = clSystemColor | 16, clGrayText = clSystemColor | 17,
                 clBtnText = clSystemColor | 18, clInactiveCaptionText = clSystemColor | 19,
                 clBtnHighlight = clSystemColor | 20, cl3DDkShadow = clSystemColor | 21,
                 cl3DLight = clSystemColor | 22, clInfoText = clSystemColor | 23,
                 clInfoBk = clSystemColor | 24;

// The RGB colour a TColor stands for (system colours take the classic scheme's values);
// an invalid QColor for clNone and clDefault.
QColor ColorToQColor(TColor c);
// The TColor of an RGB colour.
TColor QColorToColor(const QColor& c);

enum TFontStyle { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
const std::vector<std::string>& FontStyleNames();

constexpr int kPixelsPerInch = 96;

// The installed faces that stand in for the fonts text forms name ("MS Sans Serif", "Tahoma",
// "Courier New"...): faces of the same metrics, so that captions fit the widths the forms
// were laid out for. Registered once, after the GUI application exists.
void RegisterFontSubstitutes();

// A font: name, size in points or height in pixels (negative: character height), style,
// colour and charset. Owners listen through OnChange.
class TFont : public TPersistent {
    VCL_CLASS(TFont)
public:
    // The largest glyph height, in pixels, that reaches Qt.
    static constexpr int kMaxFontPixels = 1000;
    TFont();
    const std::string& Name() const { return FName; }
    void SetName(const std::string& n);
    int Size() const;  // points
    void SetSize(int points);
    int Height() const { return FHeight; }
    void SetHeight(int h);
    int64_t Style() const { return FStyle; }
    void SetStyle(int64_t s);
    TColor Color() const { return FColor; }
    void SetColor(TColor c);
    int Charset() const { return FCharset; }
    void SetCharset(int c);
    void Assign(const TFont& other);
    QFont ToQFont() const;
    std::function<void()> OnChange;

private:
    void Changed();
    std::string FName = "MS Sans Serif";
    int FHeight = -11;
    int64_t FStyle = 0;
    TColor FColor = clWindowText;
    int FCharset = 1;
};

}  // namespace vcl
