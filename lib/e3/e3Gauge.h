// Gauge: a window-less progress display, a row of boxes (or a smooth bar) inside a one-pixel
// bevel, with an optional percentage drawn in inverted colours.
#pragma once

#include <QRect>
#include <memory>

#include "e3Common.h"

class QImage;
class QPainter;

namespace e3 {

class Te3CustomGauge : public vcl::TControl, public Ie3Translatable {
    VCL_CLASS(Te3CustomGauge)
public:
    explicit Te3CustomGauge(TComponent* owner);
    ~Te3CustomGauge() override;

    int MinValue() const { return FMinValue; }
    void SetMinValue(int v);
    int MaxValue() const { return FMaxValue; }
    void SetMaxValue(int v);
    int Progress() const { return FProgress; }
    // Ignored unless MinValue <= v <= MaxValue.
    void SetProgress(int v);
    int BevelStyle() const { return FBevelStyle; }
    void SetBevelStyle(int v);
    vcl::TColor BoxColor() const { return FBoxColor; }
    void SetBoxColor(vcl::TColor c);
    int BoxCount() const { return FBoxCount; }
    void SetBoxCount(int v);
    int BoxWidth() const { return FBoxWidth; }
    void SetBoxWidth(int v);
    bool Smooth() const { return FSmooth; }
    void SetSmooth(bool v);
    bool ShowText() const { return FShowText; }
    void SetShowText(bool v) { FShowText = v; }
    vcl::TFont* TextFont() const { return FTextFont.get(); }

    // (Progress - MinValue) / (MaxValue - MinValue) * 100; 0 for an empty range.
    double PercentDone() const;
    // Boxes filled at the current progress.
    int FilledBoxes() const;
    // The percentage text ("50%").
    std::string PercentText() const;

    void SetBounds(int l, int t, int w, int h) override;
    void Loaded() override;
    // Renders the gauge as it appears on screen (resolves the colours, as painting does), at
    // the given device pixel ratio; the image carries that ratio.
    QImage Render(qreal dpr = 1.0);
    // Where the percentage stands (empty without ShowText), and the right end of the filled
    // boxes, in the control's coordinates.
    QRect TextRect() const;
    int FilledRight() const;

    const TClassInfo& PublishedClass() const override;

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override;

private:
    void ResolveColors();
    int FMinValue = 0;
    int FMaxValue = 100;
    int FProgress = 0;
    int FBevelStyle = 0;  // bvLowered
    vcl::TColor FBoxColor = vcl::clHighlight;
    int FBoxCount = 20;
    int FBoxWidth = 12;
    bool FSmooth = false;
    bool FShowText = false;
    std::unique_ptr<vcl::TFont> FTextFont;
};

class Te3Gauge : public Te3CustomGauge {
    VCL_CLASS(Te3Gauge)
public:
    explicit Te3Gauge(TComponent* owner) : Te3CustomGauge(owner) {}
};

class Te3_Gauge : public Te3Gauge {
    VCL_CLASS(Te3_Gauge)
public:
    explicit Te3_Gauge(TComponent* owner) : Te3Gauge(owner) {}
};

}  // namespace e3
