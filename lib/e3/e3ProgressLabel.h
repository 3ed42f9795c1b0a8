// Progress label: a label that appends a dot to its caption at every timer tick while
// ShowProgress is on, up to MaxDotCount dots, then starts again from the plain caption.
#pragma once

#include "e3Label.h"

class QTimer;

namespace e3 {

class Te3ProgressLabel : public Te3_Label {
    VCL_CLASS(Te3ProgressLabel)
public:
    explicit Te3ProgressLabel(TComponent* owner);
    ~Te3ProgressLabel() override;

    // Sets the shown caption and remembers it as the plain caption (the dot count stays).
    void SetCaption(const std::string& c) override;
    const std::string& BaseCaption() const { return FBaseCaption; }
    int MaxDotCount() const { return FMaxDotCount; }
    void SetMaxDotCount(int v) { FMaxDotCount = v; }
    int Interval() const { return FInterval; }
    void SetInterval(int v);
    bool ShowProgress() const { return FShowProgress; }
    void SetShowProgress(bool v);
    int DotCount() const { return FDotCount; }
    bool TimerActive() const;
    int TimerInterval() const;
    // One timer tick: one more dot, or the plain caption again after MaxDotCount dots.
    void Tick();

private:
    QTimer* FTimer;
    int FDotCount = 0;
    int FMaxDotCount = 20;
    std::string FBaseCaption;
    int FInterval = 1000;
    bool FShowProgress = false;
};

class Te3_ProgressLabel : public Te3ProgressLabel {
    VCL_CLASS(Te3_ProgressLabel)
public:
    explicit Te3_ProgressLabel(TComponent* owner) : Te3ProgressLabel(owner) {}
};

}  // namespace e3
