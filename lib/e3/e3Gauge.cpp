/*
 * Draws a progress gauge as an image and keeps its box layout in step with its bounds. The value
 * setters store a value, repaint and notify accessibility clients; the box setters and SetBounds
 * recompute the box count, so that an unaligned gauge is always whole boxes plus kBevelAllowance
 * wide. Painting goes through a private widget that asks its control for Render at the screen's
 * pixel ratio, and Render turns PercentDone into a fill through FilledBoxes. Three class-info
 * records register the class chain, with the published properties split between Te3Gauge and
 * Te3_Gauge.
 */
#include "e3Gauge.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include "e3Containers.h"

#include "vclPeer.h"
#include "vclAccessible.h"

namespace e3 {

namespace {

// Extra pixels the control takes beyond its boxes in width; SetBounds also adds it, plus one row,
// to the height of the box band.
constexpr int kBevelAllowance = 3;

// Index 0 is the lowered style, which Render draws with the shadow on the top and left edges.
const std::vector<std::string>& GaugeBevelNames() {
    static const std::vector<std::string> v = {"bsLowered", "bsRaised"};
    return v;
}

class TGaugePeer : public QWidget {
public:
    TGaugePeer(QWidget* parent, Te3CustomGauge* owner) : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        // Paints only while the widget is still bound to the control it was made for; otherwise it
        // draws nothing.
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        // The image carries the ratio, so drawing it at 0,0 covers the widget in logical
        // coordinates.
        p.drawImage(0, 0, Owner->Render(devicePixelRatioF()));
    }
    Te3CustomGauge* Owner;
};

}  // namespace

TClassInfo& Te3CustomGauge::StaticClass() {
    static TClassInfo info("Te3CustomGauge", &vcl::TControl::StaticClass());
    return info;
}

TClassInfo& Te3Gauge::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Gauge", &Te3CustomGauge::StaticClass(),
                     [](TComponent* o) { return new Te3Gauge(o); });
        using G = Te3Gauge;
        vcl::TPropBuilder<G>(c)
            .Int("MinValue", &G::MinValue, &G::SetMinValue)
            .Int("MaxValue", &G::MaxValue, &G::SetMaxValue)
            .Int("Progress", &G::Progress, &G::SetProgress)
            .Color("BoxColor", &G::BoxColor, &G::SetBoxColor)
            .Bool("Smooth", &G::Smooth, &G::SetSmooth)
            .Bool("ShowText", &G::ShowText, &G::SetShowText)
            .Object(
                "TextFont", [](G& x) { return static_cast<vcl::TPersistent*>(x.TextFont()); },
                [](G& x, vcl::TPersistent* v) {
                    // The published font is the gauge's own object: a streamed font is copied into
                    // it, and a value that is not a font leaves it unchanged.
                    if (auto f = vcl::As<vcl::TFont>(v)) x.TextFont()->Assign(*f);
                });
        return c;
    }();
    return info;
}

TClassInfo& Te3_Gauge::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Gauge", &Te3Gauge::StaticClass(),
                     [](TComponent* o) { return new Te3_Gauge(o); });
        using G = Te3_Gauge;
        vcl::TPropBuilder<G>(c)
            .Enum("BevelStyle", GaugeBevelNames(), &G::BevelStyle, &G::SetBevelStyle)
            .Int("BoxCount", &G::BoxCount, &G::SetBoxCount)
            .Int("BoxWidth", &G::BoxWidth, &G::SetBoxWidth);
        PublishStandard(c, "Parent ParentShowHint");
        return c;
    }();
    return info;
}

Te3CustomGauge::Te3CustomGauge(TComponent* owner)
    : vcl::TControl(owner), FTextFont(std::make_unique<vcl::TFont>()) {
    vcl::TControl::SetColor(vcl::clWindow);
    // The own colour is clWindow, but ParentColor is set after it, so Render paints the parent's
    // colour as background while there is a parent.
    SetParentColor(true);
    // With the defaults this is 12 * 20 + 3 = 243 pixels.
    FWidth = FBoxWidth * FBoxCount + kBevelAllowance;
    FHeight = 24;
}

Te3CustomGauge::~Te3CustomGauge() = default;

const TClassInfo& Te3CustomGauge::PublishedClass() const {
    // Property lookups on any gauge use Te3Gauge's published set.
    return Te3Gauge::StaticClass();
}

QWidget* Te3CustomGauge::CreatePeer(QWidget* parentWidget) {
    auto* w = new TGaugePeer(parentWidget, this);
    // Render fills every pixel, so Qt need not clear the widget before painting.
    w->setAttribute(Qt::WA_OpaquePaintEvent);
    return w;
}

// Progress is not checked again against a new bound, so PercentDone can leave 0..100; FilledBoxes
// clamps the fill.
void Te3CustomGauge::SetMinValue(int v) {
    if (v == FMinValue) return;
    FMinValue = v;
    Repaint();
    vcl::NotifyAccessible(this, QAccessible::ValueChanged);
}

void Te3CustomGauge::SetMaxValue(int v) {
    if (v == FMaxValue) return;
    FMaxValue = v;
    Repaint();
    vcl::NotifyAccessible(this, QAccessible::ValueChanged);
}

void Te3CustomGauge::SetProgress(int v) {
    // Out-of-range values are dropped, not clamped: with a range of 0..100, SetProgress(150)
    // leaves Progress where it was. An equal value skips the repaint and the notification.
    if (v == FProgress || v < FMinValue || v > FMaxValue) return;
    FProgress = v;
    Repaint();
    vcl::NotifyAccessible(this, QAccessible::ValueChanged);
}

void Te3CustomGauge::SetBevelStyle(int v) {
    if (v == FBevelStyle) return;
    FBevelStyle = v;
    // Re-applying the current bounds runs the SetBounds override, which derives the box count from
    // the width again.
    SetBounds(Left(), Top(), Width(), Height());
    Repaint();
}

void Te3CustomGauge::SetBoxColor(vcl::TColor c) {
    if (c == FBoxColor) return;
    FBoxColor = c;
    Repaint();
}

void Te3CustomGauge::SetSmooth(bool v) {
    if (v == FSmooth) return;
    FSmooth = v;
    // Switching on makes boxes one pixel wide, one per pixel of width; switching off keeps those
    // values, and no repaint or resize follows.
    if (v) {
        FBoxWidth = 1;
        FBoxCount = Width();
    }
}

void Te3CustomGauge::SetBoxWidth(int v) {
    // While smooth, the argument is ignored and the one-pixel layout is restored.
    if (FSmooth) {
        FBoxWidth = 1;
        FBoxCount = Width();
        return;
    }
    if (v == FBoxWidth) return;
    FBoxWidth = std::max(1, v);
    // The base SetBounds is called so the width follows the boxes, instead of the override
    // deriving the count from the old width: width 10 with 20 boxes gives 203 pixels.
    vcl::TControl::SetBounds(Left(), Top(), FBoxWidth * FBoxCount + kBevelAllowance, Height());
    Repaint();
}

void Te3CustomGauge::SetBoxCount(int v) {
    if (FSmooth) return;
    // Setting the count it already has still fits the width to it, so that the count and the
    // inner width always agree.
    FBoxCount = std::max(1, v);
    vcl::TControl::SetBounds(Left(), Top(), FBoxWidth * FBoxCount + kBevelAllowance, Height());
    Repaint();
}

void Te3CustomGauge::SetBounds(int l, int t, int w, int h) {
    // While streaming, bounds are stored as given; Loaded fits them once all properties are in.
    if (Loading()) {
        vcl::TControl::SetBounds(l, t, w, h);
        return;
    }
    // Example: w = 100 with 12-pixel boxes gives inner 97 and 8 boxes; unaligned, the width snaps
    // to 8 * 12 + 3 = 99. Height 24 gives a band of 20 and stays 24; heights under 5 become 5.
    int inner = std::max(w - kBevelAllowance, FBoxWidth);
    int innerH = std::max(h - kBevelAllowance - 1, 1);
    FBoxCount = inner / std::max(1, FBoxWidth);
    // An aligned gauge keeps the width its alignment gave it, with spare pixels after the last
    // box.
    if (Align() == vcl::alNone) inner = FBoxCount * FBoxWidth;
    vcl::TControl::SetBounds(l, t, inner + kBevelAllowance, innerH + kBevelAllowance + 1);
}

void Te3CustomGauge::Loaded() {
    vcl::TControl::Loaded();
    SetBounds(Left(), Top(), Width(), Height());
}

double Te3CustomGauge::PercentDone() const {
    // An empty range reads as 0%, so there is no division by zero. Example: range 0..200 at 50
    // gives 25.0.
    if (FMaxValue == FMinValue) return 0.0;
    return static_cast<double>(FProgress - FMinValue) / static_cast<double>(FMaxValue - FMinValue) *
           100.0;
}

int Te3CustomGauge::FilledBoxes() const {
    // The percentage is truncated to a whole number before scaling: 37.9% of 20 boxes gives 37 *
    // 20 * 0.01 = 7.4, so 7 boxes.
    int n = static_cast<int>(static_cast<int64_t>(PercentDone()) * FBoxCount * 0.01);
    return std::clamp(n, 0, FBoxCount);
}

std::string Te3CustomGauge::PercentText() const {
    // Truncated like the fill, then cut to four characters, which "100%" still fits.
    return (std::to_string(static_cast<int64_t>(PercentDone())) + "%").substr(0, 4);
}

void Te3CustomGauge::ResolveColors() {
    // System colours become plain RGB values, stored back (ParentColor is kept).
    bool parentColor = ParentColor();
    // Render calls this every time, so the stored colours are overwritten with their resolved
    // values.
    FBoxColor = vcl::QColorToColor(vcl::ColorToQColor(FBoxColor));
    vcl::TControl::SetColor(vcl::QColorToColor(vcl::ColorToQColor(Color())));
    SetParentColor(parentColor);
}

QRect Te3CustomGauge::TextRect() const {
    if (!FShowText) return {};
    QFontMetrics fm(FTextFont->ToQFont());
    const QString text = QString::fromStdString(PercentText());
    const int w = fm.horizontalAdvance(text), h = fm.height();
    // Adding one before halving rounds the offset up: a 30-pixel text in 243 pixels starts at 107.
    return QRect((Width() - w + 1) / 2, (Height() - h + 1) / 2, w, h);
}

int Te3CustomGauge::FilledRight() const {
    // Boxes start at x = 2, inside the bevel: 7 boxes of 12 pixels end at 86.
    return 2 + FilledBoxes() * FBoxWidth;
}

QImage Te3CustomGauge::Render(qreal dpr) {
    const int W = std::max(1, Width()), H = std::max(1, Height());
    // Zero, negative and NaN ratios all fail the test and fall back to 1.
    if (!(dpr > 0)) dpr = 1;
    ResolveColors();
    // Drawn at the screen's pixel density, in the control's own coordinates.
    QImage img(QSize(static_cast<int>(std::ceil(W * dpr)), static_cast<int>(std::ceil(H * dpr))),
               QImage::Format_RGB32);
    img.setDevicePixelRatio(dpr);
    QPainter p(&img);
    QColor shadow = vcl::ColorToQColor(vcl::clBtnShadow),
           light = vcl::ColorToQColor(vcl::clBtnHighlight);
    // Style 0 (lowered) puts the shadow top and left and the light bottom and right; any other
    // value draws it raised.
    QColor tl = FBevelStyle == 0 ? shadow : light, br = FBevelStyle == 0 ? light : shadow;
    QColor back = vcl::ColorToQColor(ParentColor() && Parent() ? Parent()->Color() : Color());
    p.fillRect(QRect(0, 0, W, H), back);
    p.fillRect(0, 0, W, 1, tl);
    p.fillRect(0, 0, 1, H, tl);
    p.fillRect(0, H - 1, W, 1, br);
    p.fillRect(W - 1, 0, 1, H, br);
    // A disabled gauge fills its boxes in the inactive-caption colour.
    QColor box = vcl::ColorToQColor(Enabled() ? FBoxColor : vcl::clInactiveCaption);
    const int filled = FilledBoxes();
    for (int i = 0; i < filled; ++i) {
        // A boxed fill leaves each box's last column empty as a gap; a smooth fill draws one-pixel
        // columns, one row taller.
        int x = 2 + i * FBoxWidth;
        if (FSmooth)
            p.fillRect(x, 2, 1, H - 3, box);
        else
            p.fillRect(x, 2, FBoxWidth - 1, H - 4, box);
    }
    if (FShowText) {
        // The percentage stands centred; over the filled part it takes the colour that reads
        // on the boxes, over the rest the font's colour.
        const QString text = QString::fromStdString(PercentText());
        p.setFont(FTextFont->ToQFont());
        const QRect whole(0, 0, W, H);
        // Clamped so the clip rectangles stay inside the image.
        const int split = std::min(W, FilledRight());
        QColor onBack = vcl::ColorToQColor(FTextFont->Color());
        if (!Enabled()) onBack = vcl::ColorToQColor(vcl::clGrayText);
        // Over the boxes the text is white on dark box colours and black on light ones.
        const QColor onBox = box.lightnessF() < 0.6 ? QColor(Qt::white) : QColor(Qt::black);
        p.save();
        // The text is drawn twice, each pass clipped to one side of the fill's right end, so a
        // single string changes colour where the fill stops.
        p.setClipRect(QRect(split, 0, W - split, H));
        p.setPen(onBack);
        p.drawText(whole, Qt::AlignCenter, text);
        p.restore();
        // With nothing filled, the first pass has already drawn the whole text.
        if (filled > 0) {
            p.save();
            p.setClipRect(QRect(0, 0, split, H));
            p.setPen(onBox);
            p.drawText(whole, Qt::AlignCenter, text);
            p.restore();
        }
    }
    return img;
}

}  // namespace e3
