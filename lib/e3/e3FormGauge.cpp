/*
 * Runs a progress dialog whose handlers move a gauge. The constructor builds the whole layout in
 * code: a top panel with a caption label, a main panel with a read-only memo, a group box holding
 * the gauge, and a bottom panel with OK and Cancel buttons. Scripts drive the form through the
 * published names registered in StaticClass. RunProgressLoop takes its handlers from the
 * process-wide forwarder source set by SetFormGaugeForwarders and raises OnProgress until the
 * gauge reaches its maximum, the run is cancelled or a step stalls. The Cancel button and any
 * close of the window set FCancel, which the loop checks between steps.
 */
#include "e3FormGauge.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <exception>

#include "e3BuiltForms.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Menus.h"
#include "e3MessageBox.h"
#include "e3Panel.h"
#include "e3Simple.h"
#include "e3SpeedButton.h"

namespace e3 {

namespace {

// A function-local static, so a single forwarder source exists before first use and every
// TFormGauge shares it.
TFormGaugeForwarders& Forwarders() {
    static TFormGaugeForwarders f;
    return f;
}

// The dialog's read-only memo (no border, button-face colour).
class TGaugeMemo : public vcl::TWinControl {
public:
    explicit TGaugeMemo(TComponent* owner) : vcl::TWinControl(owner) {}
    void UpdatePeer() override {
        vcl::TWinControl::UpdatePeer();
        // A text view paints its base, not the window colour: the memo's colour goes there.
        if (QWidget* w = PeerIfAny()) {
            QPalette pal = w->palette();
            pal.setColor(QPalette::Base, vcl::ColorToQColor(Color()));
            pal.setColor(QPalette::Text, vcl::ColorToQColor(Font()->Color()));
            w->setPalette(pal);
        }
    }

protected:
    QWidget* CreatePeer(QWidget* parentWidget) override {
        auto* w = new QPlainTextEdit(parentWidget);
        w->setReadOnly(true);
        w->setFrameStyle(QFrame::NoFrame);
        return w;
    }
};

}  // namespace

// Replaces the source for every dialog; a dialog only reads it when RunProgressLoop starts, so a
// run already in progress keeps its handlers.
void SetFormGaugeForwarders(TFormGaugeForwarders source) {
    Forwarders() = std::move(source);
}

TClassInfo& TFormGauge::StaticClass() {
    // Built once, on the first call. The names starting with "_" are actions: the string written
    // to them is ignored and only the lambda runs.
    static TClassInfo info = [] {
        TClassInfo c("TFormGauge", &vcl::TForm::StaticClass(),
                     [](TComponent* o) { return new TFormGauge(o); });
        using F = TFormGauge;
        vcl::TPropBuilder<F>(c)
            .Str("_Execute", nullptr, [](F& x, const std::string&) { x.RunProgressLoop(); })
            .Str("_Show", nullptr, [](F& x, const std::string&) { x.Show(); })
            .Str("_ShowModal", nullptr,
                 [](F& x, const std::string&) {
                     // Hides a form that was shown with "_Show" before showing it modally, so the
                     // same form can be reused.
                     if (x.Visible()) x.Hide();
                     x.ShowModal();
                 })
            .Str("_Resize", nullptr, [](F& x, const std::string&) { x.FitHeight(); })
            .Bool("Cancel", nullptr, &F::SetCancel)
            .Int("MaxValue", nullptr,
                 [](F& x, int64_t v) { x.ProgressBar()->SetMaxValue(static_cast<int>(v)); })
            .Int("MinValue", nullptr,
                 [](F& x, int64_t v) { x.ProgressBar()->SetMinValue(static_cast<int>(v)); })
            .Int("Progress", nullptr,
                 [](F& x, int64_t v) { x.ProgressBar()->SetProgress(static_cast<int>(v)); });
        return c;
    }();
    return info;
}

TFormGauge::TFormGauge(TComponent* owner) : vcl::TForm(owner) {
    SetCaption("Maintenance table update");
    SetBorderStyle(3);  // bsDialog
    SetPosition(vcl::poScreenCenter);
    SetScaled(false);
    Font()->SetName("FM Sans Serif");
    Font()->SetHeight(-12);
    // The three bottom-aligned and top-aligned parts keep their own heights, and pnlMain
    // (alClient) takes what is left: 343 - 22 - 41 - 22 = 258.
    SetBounds(0, 0, 508, 343);
    SetClientWidth(508);
    SetClientHeight(343);

    FPnlBottom = MakeChild<Te3_Panel>(this, this, "pnlBottom", 0, 321, 508, 22);
    SetProps(FPnlBottom, {{"BevelOuter", "bvNone"}, {"Align", "alBottom"}});
    auto* pnlCancel = MakeChild<Te3_Panel>(this, FPnlBottom, "pnlCancel", 413, 0, 95, 22);
    SetProps(pnlCancel, {{"BevelOuter", "bvNone"}, {"Align", "alRight"}});
    auto* bevel2 = MakeChild<Te3_Bevel>(this, pnlCancel, "Bevel2", 3, 2, 2, 18);
    SetProps(bevel2,
             {{"Ctl3D", "True"}, {"Frame2DColor", "clBlack"}, {"Anchors", "[akRight,akBottom]"}});
    FSpbCancel = MakeChild<Te3_SpeedButton>(this, pnlCancel, "spbCancel", 8, 1, 86, 20);
    SetProps(FSpbCancel, {{"Caption", "Cancel"},
                          {"Flat", "True"},
                          {"Layout", "blGlyphLeft"},
                          {"ModalResult", "mrCancel"},
                          {"NumGlyphs", "5"},
                          {"Spacing", "-3"},
                          {"Anchors", "[akRight,akBottom]"}});
    // The click goes through spbCancelClick, which both cancels the run and closes the form.
    FSpbCancel->SetEvent("OnClick", "TNotifyEvent",
                         vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([this](vcl::TObject* s) {
                                             spbCancelClick(s);
                                         })));
    auto* pnlOk = MakeChild<Te3_Panel>(this, FPnlBottom, "pnlOk", 0, 0, 413, 22);
    SetProps(pnlOk, {{"BevelOuter", "bvNone"}, {"Align", "alClient"}});
    auto* bevel3 = MakeChild<Te3_Bevel>(this, pnlOk, "Bevel3", 322, 2, 2, 18);
    SetProps(bevel3,
             {{"Ctl3D", "True"}, {"Frame2DColor", "clBlack"}, {"Anchors", "[akRight,akBottom]"}});
    auto* spbOk = MakeChild<Te3_SpeedButton>(this, pnlOk, "spbOk", 327, 2, 86, 18);
    SetProps(spbOk, {{"Caption", "OK"},
                     {"Flat", "True"},
                     {"Layout", "blGlyphLeft"},
                     {"ModalResult", "mrOk"},
                     {"NumGlyphs", "5"},
                     {"Spacing", "-3"},
                     {"Anchors", "[akRight,akBottom]"}});

    FGbxProgress = MakeChild<Te3_GroupBox>(this, this, "gbxProgress", 0, 280, 508, 41);
    SetProps(FGbxProgress, {{"Caption", "Updating Forms ...   "}, {"Align", "alBottom"}});
    FGbxProgress->SetParentFont(false);
    FGbxProgress->Font()->SetName("FM Sans Serif");
    FGbxProgress->Font()->SetHeight(-11);
    FProgressBar = MakeChild<Te3_Gauge>(this, FGbxProgress, "ProgressBar", 7, 17, 493, 16);
    FProgressBar->SetBoxWidth(5);
    FProgressBar->SetBoxCount(98);
    FProgressBar->SetBoxColor(12937777);
    FProgressBar->SetColor(14215660);
    FProgressBar->TextFont()->SetName("MS Sans Serif");
    FProgressBar->TextFont()->SetHeight(-11);

    FPnlTop = MakeChild<Te3_Panel>(this, this, "pnlTop", 0, 0, 508, 22);
    SetProps(FPnlTop, {{"BevelOuter", "bvNone"}, {"Align", "alTop"}});
    auto* bevel1 = MakeChild<Te3_Bevel>(this, FPnlTop, "Bevel1", 0, 20, 508, 2);
    SetProps(bevel1, {{"Ctl3D", "True"}, {"Frame2DColor", "clBlack"}, {"Align", "alBottom"}});
    auto* lbl = MakeChild<Te3_Label>(this, FPnlTop, "lblComments", 2, 2, 427, 15);
    SetProps(lbl, {{"Caption", "Comments identifying changes"},
                   {"Scale", "False"},
                   {"DeleteAlign", "taRightJustify"}});

    FPnlMain = MakeChild<Te3_Panel>(this, this, "pnlMain", 0, 22, 508, 258);
    SetProps(FPnlMain, {{"BevelOuter", "bvNone"}, {"Align", "alClient"}});
    MakeChild<Te3_Label>(this, FPnlMain, "Comentarios", 4, 4, 3, 15);
    auto* memo = MakeChild<TGaugeMemo>(this, FPnlMain, "Memo", 1, 128, 504, 130);
    memo->SetColor(vcl::clBtnFace);
    // The buttons' five glyphs come from the installation's images when it has them.
    if (vcl::TBitmap* g = LookupClientImage("FormGauge_Cancel")) FSpbCancel->SetGlyph(g);
    if (vcl::TBitmap* g = LookupClientImage("FormGauge_OK")) spbOk->SetGlyph(g);
}

// FCancel is set before Close, so the loop sees the cancellation as soon as the current Raise
// returns from ProcessMessages.
void TFormGauge::spbCancelClick(vcl::TObject*) {
    FCancel = true;
    Close();
}

bool TFormGauge::PeerEvent(QEvent* e) {
    // Every close counts as a cancel, including a close from the title bar. The surface drag gets
    // the event before the form does.
    if (e->type() == QEvent::Close) FCancel = true;
    return DragBySurface(*this, e) || vcl::TForm::PeerEvent(e);
}

void TFormGauge::SetVisible(bool v) {
    // Applies the dialog frame only when a top-level form first becomes visible; an embedded form
    // or one that is already showing keeps its frame.
    if (v && !Visible() && !Parent()) SetDialogFrame(*this, false);
    vcl::TForm::SetVisible(v);
}

// The client height becomes the sum of the heights of the visible parts. For example, with pnlMain
// hidden it is 22 + 41 + 22 = 85.
void TFormGauge::FitHeight() {
    SetClientHeight(0);
    int h = 0;
    for (vcl::TControl* c :
         {static_cast<vcl::TControl*>(FPnlBottom), static_cast<vcl::TControl*>(FPnlMain),
          static_cast<vcl::TControl*>(FGbxProgress), static_cast<vcl::TControl*>(FPnlTop)})
        if (c->Visible()) h += c->Height();
    SetClientHeight(h);
}

// An unset handler is skipped. After a handler runs, pending messages are processed, so the gauge
// repaints and a Cancel click is seen before the next step.
void TFormGauge::Raise(const vcl::TNotifyEvent& ev) {
    if (!ev) return;
    ev(this);
    vcl::Application().ProcessMessages();
}

void TFormGauge::RunProgressLoop() {
    // A dispatch stays open for the whole run, so that a "_Free" from a handler waits until
    // the loop has returned.
    vcl::TDispatchScope scope;
    // When a source is installed, all three handlers are fetched again, replacing any set earlier;
    // an event name the source does not provide gives an empty handler.
    if (const auto& source = Forwarders()) {
        OnMinValue = source("OnMinValue");
        OnProgress = source("OnFormProgress");
        OnMaxValue = source("OnMaxValue");
    }
    FCancel = false;
    FSteps = 0;
    std::exception_ptr failure;
    try {
        Raise(OnMinValue);
        // The loop ends once Progress reaches MaxValue, so a gauge that already starts at its
        // maximum raises no OnProgress at all.
        while (!FCancel && FProgressBar->Progress() < FProgressBar->MaxValue()) {
            if (!OnProgress) break;  // nothing would ever move the gauge
            // The value before the step is kept to detect a handler that left the gauge where it
            // was.
            const int before = FProgressBar->Progress();
            ++FSteps;
            Raise(OnProgress);
            if (!FCancel && FProgressBar->Progress() == before) {
                FCancel = true;  // a step that did not advance: the run ends unfinished
                break;
            }
        }
    } catch (...) {
        // The exception is held so that OnMaxValue still runs; FCancel marks the run as
        // unfinished.
        failure = std::current_exception();
        FCancel = true;
    }
    // OnMaxValue is raised on every path: a completed run, a cancelled or stalled run, and a
    // failed one. A failure is rethrown only after it.
    Raise(OnMaxValue);
    if (failure) std::rethrow_exception(failure);
}

}  // namespace e3
