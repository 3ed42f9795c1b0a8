// The client's own small windows: the modal message dialog with caller-chosen buttons and an
// optional check box, the modeless information window and the progress-information window.
#pragma once

#include <string>
#include <vector>

#include "e3Common.h"

class QEvent;

namespace e3 {

class Te3_Label;
class Te3_Panel;
class Te3_Bevel;
class Te3_CheckBox;
class Te3_ScrollBox;
class Te3_SpeedButton;
class Te3_ProgressLabel;

// Lets the user move a window by dragging any free point of its own surface (not a child).
bool DragBySurface(vcl::TCustomForm& form, QEvent* e);
// A dialog frame kept in front of other windows: a title bar without buttons, or with the
// close button only.
void SetDialogFrame(vcl::TCustomForm& form, bool closeButton);

// The message dialog, built at run time for each question.
class TMessageForm : public vcl::TForm {
    VCL_CLASS(TMessageForm)
public:
    explicit TMessageForm(TComponent* owner);
    Te3_SpeedButton* CancelButton() const { return FCancelButton; }
    // The answer Esc gives: the cancel button; else, as a standard message box takes it, the
    // button that cancels ("Cancel"), else the one that says no ("No"), in the captions of
    // either language; else the only button. Null when none of these is there.
    Te3_SpeedButton* EscapeButton() const { return FEscapeButton; }
    int Result() const { return FResult; }
    bool Checked() const { return FChecked; }
    Te3_Label* MessageLabel() const { return FMessage; }
    Te3_CheckBox* CheckBox() const { return FCheck; }
    Te3_ScrollBox* ScrollBox() const { return FScroll; }
    const std::string& MessageText() const { return FText; }
    // The dialog as text, as Ctrl+C copies it.
    std::string DialogText() const;
    // Ctrl+C copies the dialog text; Esc presses the escape button when there is one.
    void KeyDown(uint16_t& key, vcl::TShiftState shift);
    bool PeerEvent(QEvent* e) override {
        return DragBySurface(*this, e) || vcl::TForm::PeerEvent(e);
    }

private:
    friend TMessageForm* CreateButtonMessageForm(const std::string&,
                                                 const std::vector<std::string>&,
                                                 const std::string*);
    Te3_SpeedButton* FCancelButton = nullptr;
    Te3_SpeedButton* FEscapeButton = nullptr;
    int FResult = -1;
    bool FChecked = false;
    Te3_Label* FMessage = nullptr;
    Te3_CheckBox* FCheck = nullptr;
    Te3_ScrollBox* FScroll = nullptr;
    std::string FText;
    std::vector<std::string> FCaptions;
};

// Builds and lays out the dialog (not shown); no check box when `checkCaption` is null.
TMessageForm* CreateButtonMessageForm(const std::string& message,
                                      const std::vector<std::string>& captions,
                                      const std::string* checkCaption);
// Builds, shows modally (through the modal driver's RunModal) and frees the dialog; the
// request's Checked receives the state of the check box. Returns the button index or -1.
int ExecuteButtonMessage(vcl::TMessageBoxRequest& req);
// The client's message boxes; they go through the modal driver's MessageBox.
int ShowButtonMessage(const std::string& title, const std::string& message,
                      const std::vector<std::string>& captions);
int ShowButtonMessageCheck(const std::string& title, const std::string& message,
                           const std::string& checkCaption, bool& checked,
                           const std::vector<std::string>& captions);
// The first `width` pixels' worth of `caption` measured with `textWidth` (binary search).
std::string ShortenToWidth(const std::string& caption, int width,
                           const std::function<int(const std::string&)>& textWidth);

// The modeless information window.
class TFormMessage : public vcl::TForm {
    VCL_CLASS(TFormMessage)
public:
    explicit TFormMessage(TComponent* owner);
    bool PeerEvent(QEvent* e) override {
        return DragBySurface(*this, e) || vcl::TForm::PeerEvent(e);
    }
    Te3_Panel* Panel1 = nullptr;
    Te3_Panel* Panel2 = nullptr;
    Te3_Label* Label1 = nullptr;
    Te3_Bevel* Bevel3 = nullptr;
};

// The modeless progress-information window: a text and a line of moving dots.
class TFormProgressInfo : public vcl::TForm {
    VCL_CLASS(TFormProgressInfo)
public:
    explicit TFormProgressInfo(TComponent* owner);
    ~TFormProgressInfo() override;
    void SetVisible(bool v) override;
    bool PeerEvent(QEvent* e) override {
        return DragBySurface(*this, e) || vcl::TForm::PeerEvent(e);
    }
    Te3_Panel* Panel1 = nullptr;
    Te3_Panel* Panel2 = nullptr;
    Te3_Bevel* Bevel3 = nullptr;
    Te3_Label* lblStaticText = nullptr;
    Te3_ProgressLabel* ProgressLabel = nullptr;  // created on first use, no owner
};

TFormMessage* ShowInfoMessageForm(TFormMessage* window, const std::string& caption,
                                  const std::string& text);
TFormProgressInfo* ShowProgressInfoForm(TFormProgressInfo* window, const std::string& caption,
                                        const std::string& text, const std::string& progressText);

// Registers the window classes and makes the message dialog the Qt driver's message box.
void RegisterMessageWindows();

}  // namespace e3
