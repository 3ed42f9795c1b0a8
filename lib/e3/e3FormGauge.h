// The progress dialog "FormGauge": the server opens it, sets its limits and step handlers and
// starts it with "_Execute"; the dialog then raises one engine event per step until the gauge
// is full or the user cancels, and a closing event at the end.
#pragma once

#include <functional>

#include "e3Common.h"
#include "e3Gauge.h"

namespace e3 {

class Te3_Panel;
class Te3_Bevel;
class Te3_SpeedButton;
class Te3_GroupBox;
class Te3_Label;

// Where the dialog finds the forwarders it binds its three events to ("OnMinValue",
// "OnFormProgress", "OnMaxValue"); installed by the client.
using TFormGaugeForwarders = std::function<vcl::TNotifyEvent(const std::string& forwarderName)>;
void SetFormGaugeForwarders(TFormGaugeForwarders source);

class TFormGauge : public vcl::TForm {
    VCL_CLASS(TFormGauge)
public:
    explicit TFormGauge(TComponent* owner);

    bool Cancel() const { return FCancel; }
    void SetCancel(bool v) { FCancel = v; }
    Te3_Gauge* ProgressBar() const { return FProgressBar; }
    Te3_SpeedButton* CancelButton() const { return FSpbCancel; }
    Te3_GroupBox* ProgressBox() const { return FGbxProgress; }

    // Binds the three events, then: the start event, one step event while not cancelled and
    // below the maximum, the end event. The loop also ends when a step fails (the failure is
    // raised again after the end event) or leaves Progress where it was (Cancel is then set,
    // so the end event tells the server that the run did not complete).
    void RunProgressLoop();
    // Client height := the heights of the visible parts (bottom, main, progress, top).
    void FitHeight();
    void spbCancelClick(vcl::TObject* sender);
    // Dragging any free point of the dialog moves it; a close from the title bar (or the
    // window manager) is a Cancel, so the run never goes on unseen.
    bool PeerEvent(QEvent* e) override;
    // Shown centred on the screen, in front of other windows, without title-bar buttons.
    void SetVisible(bool v) override;
    // How many step events the last run raised.
    int StepsRaised() const { return FSteps; }

    vcl::TNotifyEvent OnMinValue, OnProgress, OnMaxValue;

private:
    void Raise(const vcl::TNotifyEvent& ev);
    bool FCancel = false;
    int FSteps = 0;
    Te3_Panel* FPnlBottom;
    Te3_Panel* FPnlMain;
    Te3_Panel* FPnlTop;
    Te3_GroupBox* FGbxProgress;
    Te3_Gauge* FProgressBar;
    Te3_SpeedButton* FSpbCancel;
};

}  // namespace e3
