// The word debug dialog, laid out in code.
#include "g3DebugWordDialog.h"

#include "e3BuiltForms.h"
#include "e3Edit.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "e3SpeedButton.h"

namespace e3 {

namespace {
// At construction the dialog height fits three 40-pixel rows, one button row and 8 pixels:
// 3*40+25+8 = 153.
constexpr int kButtonWidth = 100;
constexpr int kButtonHeight = 25;

// Wraps a callable as a TNotifyEvent method value for SetEvent.
vcl::TMethod Notify(std::function<void(vcl::TObject*)> fn) {
    return vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent(std::move(fn)));
}
}  // namespace

TClassInfo& TfrmDebugWordML::StaticClass() {
    static TClassInfo info("TfrmDebugWordML", &vcl::TForm::StaticClass(),
                           [](TComponent* o) { return new TfrmDebugWordML(o); });
    return info;
}

TfrmDebugWordML::TfrmDebugWordML(TComponent* owner) : vcl::TForm(owner) {
    SetName("frmDebugWordML");
    SetBorderStyle(3);  // bsDialog
    SetPosition(vcl::poScreenCenter);
    SetBounds(0, 0, 610, 3 * 40 + kButtonHeight + 8);
    scrDebug = MakeChild<Te3_ScrollBox>(this, this, "scrDebug", 0, 0, 610, 120);
    SetProps(scrDebug, {{"BorderStyle", "bsNone"}});
    // The buttons start at 0,0; FormResize places them.
    bbnOk = MakeChild<Te3_SpeedButton>(this, this, "bbnOk", 0, 0, kButtonWidth, kButtonHeight);
    bbnCancel =
        MakeChild<Te3_SpeedButton>(this, this, "bbnCancel", 0, 0, kButtonWidth, kButtonHeight);
    bbnIgnoreAll =
        MakeChild<Te3_SpeedButton>(this, this, "bbnIgnoreAll", 0, 0, kButtonWidth, kButtonHeight);
    bbnOk->SetCaption("&OK");
    bbnCancel->SetCaption("&Cancel");
    bbnIgnoreAll->SetCaption("&Ignore all");
    // Each button closes the modal dialog with its own result, and Ignore all uses mrAll.
    const std::pair<Te3_SpeedButton*, int> results[] = {
        {bbnOk, vcl::mrOk}, {bbnCancel, vcl::mrCancel}, {bbnIgnoreAll, mrAll}};
    for (const auto& [button, result] : results)
        button->SetEvent("OnClick", "TNotifyEvent",
                         Notify([this, r = result](vcl::TObject*) { SetModalResult(r); }));
    SetEvent("OnShow", "TNotifyEvent", Notify([this](vcl::TObject*) { FormShow(); }));
    SetEvent("OnResize", "TNotifyEvent", Notify([this](vcl::TObject*) { FormResize(); }));
    // FormResize is called directly so the buttons are placed before the first show.
    FormCreate();
    FormResize();
}

void TfrmDebugWordML::FormCreate() {
    FEdits.clear();
}

// Edits are keyed by the decimal text of their row position; null when there is no such row.
Te3_Edit* TfrmDebugWordML::EditAt(int position) const {
    auto it = FEdits.find(std::to_string(position));
    return it == FEdits.end() ? nullptr : it->second;
}

// Each column gets a 40-pixel panel row in the scroll box, with the column name as a label and its
// word in an edit; rows made at an earlier show are kept with their text.
void TfrmDebugWordML::FormShow() {
    for (std::size_t i = 0; i < Columns.size(); ++i) {
        const std::string n = std::to_string(i);
        if (FEdits.count(n)) continue;  // shown before: the lines stand
        const int top = 40 * static_cast<int>(i);
        auto* panel = MakeChild<Te3_Panel>(this, scrDebug, ("pnl" + n).c_str(), 2, top,
                                           ClientWidth() - 4, 40);
        SetProps(panel, {{"BevelOuter", "bvNone"}, {"BevelInner", "bvNone"}, {"Caption", ""}});
        panel->SetTabOrder(static_cast<int>(i));
        panel->SetColor(vcl::clBtnFace);
        panel->SetVisible(true);
        auto* label = MakeChild<Te3_Label>(this, panel, ("lbl" + n).c_str(), 4, 4, 200, 13);
        label->SetCaption(Columns[i]);
        auto* edit =
            MakeChild<Te3_Edit>(this, panel, ("edt" + n).c_str(), 2,
                                label->Top() + label->Height() + 2, panel->Width() - 4, 21);
        edit->SetText(i < Words.size() ? Words[i] : std::string());
        edit->SetEvent("OnEnter", "TNotifyEvent",
                       Notify([this](vcl::TObject* sender) { edt1Enter(sender); }));
        edit->SetEvent("OnChange", "TNotifyEvent", Notify([this](vcl::TObject*) { edt1Change(); }));
        FEdits[n] = edit;
    }
    // Tracking restarts at row 0, and edt1Change then disables OK while that edit still holds its
    // stored word.
    FCurrentEdit = EditAt(0);
    FCurrentPosition = 0;
    edt1Change();
}

void TfrmDebugWordML::edt1Enter(vcl::TObject* sender) {
    auto* edit = dynamic_cast<Te3_Edit*>(sender);
    if (!edit) return;
    // The position is the whole number that ends the edit's name.
    const std::string name = edit->Name();
    std::size_t digits = name.size();
    while (digits > 0 && name[digits - 1] >= '0' && name[digits - 1] <= '9') --digits;
    if (digits == name.size() || name.size() - digits > 6) return;
    FCurrentPosition = std::stoi(name.substr(digits));
    FCurrentEdit = EditAt(FCurrentPosition);
}

void TfrmDebugWordML::edt1Change() {
    // Words is padded so every column has a slot.
    if (Words.size() < Columns.size()) Words.resize(Columns.size());
    const bool inRange =
        FCurrentPosition >= 0 && static_cast<std::size_t>(FCurrentPosition) < Words.size();
    const std::string text = FCurrentEdit ? FCurrentEdit->Text() : std::string();
    // OK is enabled only when the current edit's non-empty text differs from its stored word, and
    // that text then becomes the word; empty or unchanged text disables OK.
    if (FCurrentEdit && inRange && !text.empty() &&
        text != Words[static_cast<std::size_t>(FCurrentPosition)]) {
        Words[static_cast<std::size_t>(FCurrentPosition)] = text;
        bbnOk->SetEnabled(true);
    } else {
        bbnOk->SetEnabled(false);
    }
}

void TfrmDebugWordML::FormResize() {
    // Does nothing until the buttons exist.
    if (!bbnOk) return;
    const int top = ClientHeight() - bbnOk->Height() - 4;
    bbnOk->SetTop(top);
    bbnCancel->SetTop(top);
    bbnIgnoreAll->SetTop(top);
    scrDebug->SetBounds(0, 0, ClientWidth(), std::max(0, bbnCancel->Top() - 4));
    // Centers the three buttons with 4-pixel gaps: at width 610, (610-308)/2 = 151, so Cancel is
    // at 255 and Ignore all at 359.
    bbnOk->SetLeft((ClientWidth() - (3 * bbnOk->Width() + 8)) / 2);
    bbnCancel->SetLeft(bbnOk->Left() + bbnOk->Width() + 4);
    bbnIgnoreAll->SetLeft(bbnCancel->Left() + bbnCancel->Width() + 4);
}

// Up to seven columns get 40 pixels per row plus the button height and 8, so 5 columns give
// 200+25+8 = 233; from eight on, the height stays at 328+25 = 353, the height of eight rows.
void SizeDebugWordDialog(TfrmDebugWordML& dialog, int columns) {
    dialog.SetClientWidth(610);
    if (columns > 7)
        dialog.SetClientHeight(dialog.bbnOk->Height() + 328);
    else
        dialog.SetClientHeight(40 * columns + dialog.bbnOk->Height() + 8);
}

}  // namespace e3
