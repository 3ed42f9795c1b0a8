/*
 * Builds and runs the message dialogs and the information and progress windows.
 * CreateButtonMessageForm derives margins and button sizes from the font's average letter width
 * and line height, then lays out a wrapped message label, an optional check box and a row of
 * equal-width speed buttons, capped at half the screen. ExecuteButtonMessage shows that form
 * modally and returns the index of the clicked button together with the check state.
 * RegisterMessageWindows installs ExecuteButtonMessage as the message box implementation. The
 * information and progress windows share one panel-and-bevel layout and are resized around their
 * measured text on every show.
 */
#include "e3MessageBox.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWindow>
#include <algorithm>

#include "e3BuiltForms.h"
#include "e3CheckBox.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Panel.h"
#include "e3ProgressLabel.h"
#include "e3Simple.h"
#include "e3SpeedButton.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// The smallest width a dialog button starts with; only a button row too wide for the client area
// can push buttons below it.
constexpr int kStandardButtonWidth = 75;

// Computes a*b/c, rounded half away from zero, with a 64-bit product so that large factors cannot
// overflow; c == 0 gives -1. Example: MulDiv(50, 7, 4) = (350 + 2) / 4 = 88.
int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    int64_t p = static_cast<int64_t>(a) * b;
    int64_t r = (p >= 0 ? p + c / 2 : p - c / 2) / c;
    return static_cast<int>(r);
}

// Drops every '&', both characters of a doubled "&&" included; used for clipboard text and for
// matching answer captions.
std::string RemoveAmpersands(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '&') out += c;
    return out;
}

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

// The captions of the answers that cancel and of those that say no, as the buttons of either
// language read (without the accelerator mark, without regard to case).
bool IsAnswer(const std::string& caption, std::initializer_list<const char*> answers) {
    // Trimming and the case-insensitive compare make "&no " match "No".
    const QString c = Q(RemoveAmpersands(caption)).trimmed();
    for (const char* a : answers)
        if (c.compare(QString::fromUtf8(a), Qt::CaseInsensitive) == 0) return true;
    return false;
}

// Charset 1 everywhere; windowed children take the main window's font size when there is one.
void AdjustFonts(vcl::TCustomForm& form) {
    form.Font()->SetCharset(1);
    vcl::TCustomForm* main = vcl::Application().MainForm();
    for (TComponent* c : form.ComponentList()) {
        auto* ctl = vcl::As<vcl::TControl>(c);
        if (!ctl) continue;
        ctl->Font()->SetCharset(1);
        // Only windowed controls take the main form's size, and only when this form is not the
        // main form itself.
        if (main && main != &form && vcl::As<vcl::TWinControl>(ctl))
            ctl->Font()->SetSize(main->Font()->Size());
    }
}

}  // namespace

// Reacts only to a left button press that lands on the form's own widget rather than on a child;
// the window manager then moves the window. Returns true only when that move starts, so the caller
// handles every other event.
bool DragBySurface(vcl::TCustomForm& form, QEvent* e) {
    if (e->type() != QEvent::MouseButtonPress) return false;
    auto* me = static_cast<QMouseEvent*>(e);
    QWidget* w = form.PeerIfAny();
    if (!w || me->button() != Qt::LeftButton || vcl::CurrentInputReceiver() != w) return false;
    if (QWindow* handle = w->windowHandle()) return handle->startSystemMove();
    return false;
}

// Title bar without buttons (or with the close button only), in front of other windows.
void SetDialogFrame(vcl::TCustomForm& form, bool closeButton) {
    // A form without a widget is left alone.
    QWidget* w = form.Peer();
    if (!w) return;
    Qt::WindowFlags f =
        Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint;
    if (closeButton) f |= Qt::WindowCloseButtonHint;
    // Qt hides a widget whose window flags are set, so the flags are applied only when they
    // differ.
    if (w->windowFlags() != f) w->setWindowFlags(f);
}

// ---- the message dialog ------------------------------------------------------------------------

TClassInfo& TMessageForm::StaticClass() {
    // Registers the name "TMessageForm" with TForm as its ancestor; the factory lets text forms
    // create it by name.
    static TClassInfo info("TMessageForm", &vcl::TForm::StaticClass(),
                           [](TComponent* o) { return new TMessageForm(o); });
    return info;
}

TMessageForm::TMessageForm(TComponent* owner) : vcl::TForm(owner) {}

// Divider of 27 dashes, title, divider, message, divider, then the captions without '&', each
// followed by three spaces, and a closing divider; "&Yes" and "&No" give "Yes   No   ".
std::string TMessageForm::DialogText() const {
    const std::string eol = "\r\n";
    const std::string divider = std::string(27, '-') + eol;
    std::string buttons;
    for (const auto& c : FCaptions) buttons += RemoveAmpersands(c) + "   ";
    return divider + Caption() + eol + divider + FText + eol + divider + buttons + eol + divider;
}

void TMessageForm::KeyDown(uint16_t& key, vcl::TShiftState shift) {
    // Only Shift, Ctrl and Alt count, so other state bits such as mouse buttons do not block the
    // shortcuts.
    const vcl::TShiftState mods = shift & (vcl::ssShift | vcl::ssCtrl | vcl::ssAlt);
    // Exactly Ctrl+C copies the dialog text; setting key to 0 keeps the key from reaching the
    // focused control.
    if (mods == vcl::ssCtrl && (key == 'C' || key == 'c')) {
        QApplication::beep();
        QClipboard* cb = QGuiApplication::clipboard();
        if (!cb) throw vcl::EVclError("Cannot open clipboard");
        cb->setText(Q(DialogText()));
        key = 0;
    } else if (key == vcl::VK_ESCAPE && mods == 0 && FEscapeButton) {
        key = 0;
        FEscapeButton->Click();
    }
}

// Binary search over character counts for a prefix that fits width: a too-wide prefix lowers hi, a
// narrower one raises lo and is kept as best, and an exact fit ends the search. Example with 10
// pixels per character, "abcd" and width 25: mid 3 gives 30, so hi = 3; mid 2 gives 20, so best =
// 2; the result is "ab".
std::string ShortenToWidth(const std::string& caption, int width,
                           const std::function<int(const std::string&)>& textWidth) {
    // The search counts whole UTF-8 characters, so that a prefix never ends inside one.
    std::vector<size_t> ends;  // byte length of the first 1, 2, ... characters
    for (size_t i = 0; i < caption.size();) {
        const unsigned char c = static_cast<unsigned char>(caption[i]);
        // The lead byte gives the sequence length; the min clips a sequence cut short at the end
        // of the string.
        size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        i = std::min(caption.size(), i + n);
        ends.push_back(i);
    }
    auto prefix = [&](int chars) {
        return chars <= 0 ? std::string() : caption.substr(0, ends[static_cast<size_t>(chars - 1)]);
    };
    int lo = 1, hi = static_cast<int>(ends.size()), best = 0;
    // An empty caption gives an empty result; a single character is returned whole or not at all.
    if (hi == 0) return {};
    if (hi == 1) return textWidth(caption) <= width ? caption : std::string();
    do {
        int mid = lo + (hi - lo + 1) / 2;
        int w = textWidth(prefix(mid));
        if (w > width) {
            hi = mid;
        } else if (w < width) {
            lo = mid;
            best = mid;
        } else {
            lo = hi = best = mid;
        }
    } while (hi - lo > 1);
    return prefix(best);
}

TMessageForm* CreateButtonMessageForm(const std::string& message,
                                      const std::vector<std::string>& captions,
                                      const std::string* checkCaption) {
    // The form is owned by the application; on any exception the catch frees it and rethrows, so
    // the caller never receives a half-built form.
    auto* form = new TMessageForm(&vcl::Application());
    try {
        // The system's message font when the platform names one.
        QFont system = QApplication::font("QMessageBox");
        // Qt reports a point size of -1 for a font set in pixels, so the platform font is used
        // only when it has a family and a point size.
        if (!system.family().isEmpty() && system.pointSize() > 0) {
            form->Font()->SetName(system.family().toStdString());
            form->Font()->SetSize(system.pointSize());
        }
        AdjustFonts(*form);
        form->FCancelButton = nullptr;
        form->FText = message;
        form->FCaptions = captions;
        form->SetBorderStyle(3);  // bsDialog
        form->SetKeyPreview(true);
        // With key preview on, this OnKeyDown handler, which forwards to KeyDown, sees keys before
        // the focused button does.
        form->SetEvent(
            "OnKeyDown", "TKeyEvent",
            vcl::MakeMethod("TKeyEvent",
                            vcl::TKeyEvent([form](vcl::TObject*, uint16_t& key,
                                                  vcl::TShiftState s) { form->KeyDown(key, s); })));
        QFont font = form->Font()->ToQFont();
        QFontMetrics fm(font);
        auto width = [&fm](const std::string& s) {
            return fm.horizontalAdvance(Q(WithoutAccel(s)));
        };
        const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        // aw is the average letter width across the 52 letters and ah the line height. The sizes
        // below are dialog units (aw/4 across, ah/8 down); with aw 7 and ah 16: HM 14, VM 16, VS
        // 20, BW 88, BH 28, BS 7.
        const int aw = fm.horizontalAdvance(letters) / 52, ah = fm.height();
        const int HM = MulDiv(8, aw, 4), VM = MulDiv(8, ah, 8), VS = MulDiv(10, ah, 8);
        int BW = MulDiv(50, aw, 4);
        const int BH = MulDiv(14, ah, 8), BS = MulDiv(4, aw, 4);
        const int n = static_cast<int>(captions.size());
        std::vector<int> cw;
        for (const auto& c : captions) {
            // Each caption gets 20 pixels of padding, and BW grows to the widest one, so all
            // buttons share one width.
            cw.push_back(width(c) + 20);
            BW = std::max(BW, cw.back());
        }
        BW = std::max(BW, kStandardButtonWidth);
        // Clamped to at least 1, so the wrap width and the clamp below stay valid even when the
        // reported screen size is zero.
        const int halfW = std::max(1, vcl::ScreenWidth() / 2),
                  halfH = std::max(1, vcl::ScreenHeight() / 2);
        const int minW = 200;
        // The message wraps at half the screen width minus both margins; a zero height lets the
        // bounding rectangle grow to the wrapped height.
        QRect tr = fm.boundingRect(QRect(0, 0, std::max(1, halfW - 2 * HM), 0),
                                   Qt::TextWordWrap | Qt::TextExpandTabs, Q(message));
        const int TW = tr.width(), TH = tr.height();
        // n buttons plus n-1 gaps; two buttons of 88 with a gap of 7 give 183.
        int GW = n > 0 ? n * BW + (n - 1) * BS : 0;

        auto* label = MakeChild<Te3_Label>(form, form, "Message", HM, VM, TW, TH);
        label->SetWordWrap(true);
        label->SetCaption(message);
        form->FMessage = label;

        // Both stay 0 without a check box, so the sizes below ignore it.
        int CW = 0, CH = 0;
        if (checkCaption) {
            CW = fm.horizontalAdvance(Q(WithoutAccel(*checkCaption))) + 40;
            auto* check = new Te3_CheckBox(form);
            check->SetParent(form);
            // A check box too wide for half the screen is narrowed, and its full caption moves
            // into a hint.
            if (halfW < 2 * HM + CW) {
                CW = halfW - 2 * HM;
                check->SetHint(*checkCaption);
                check->SetShowHint(true);
            }
            check->SetWordWrap(false);
            check->SetCaption(*checkCaption);
            check->SetBounds(HM, label->Top() + label->Height() + VS, CW, check->Height());
            CH = check->Height() + VS;
            check->SetEvent(
                "OnClick", "TNotifyEvent",
                vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([form, check](vcl::TObject*) {
                                    // Recorded on each click, so Checked() still reads the state
                                    // after the form closes.
                                    form->FChecked = check->Checked();
                                })));
            form->FCheck = check;
        }

        // Widest of text, buttons and check box plus margins, held between 200 and max(200, halfW)
        // so the clamp's bounds never cross; the height is capped at half the screen. Example: TW
        // 300, GW 183, HM 14 gives 328.
        int clientW = std::clamp(std::max({TW, GW, CW}) + 2 * HM, minW, std::max(minW, halfW));
        int clientH = std::min(TH + BH + VS + 2 * VM + CH, halfH);
        form->SetBounds(halfW - clientW / 2, halfH - clientH / 2, clientW, clientH);
        if (QGuiApplication::layoutDirection() == Qt::RightToLeft) {
            // Right-to-left reading: the text reads from the right, HM from the right edge of
            // the final client area.
            vcl::SetPropText(*label, "BiDiMode", "bdRightToLeft");
            label->SetAlignment(1);  // taRightJustify
            // Right-aligned text keeps its HM margin from the right edge of the final client
            // width.
            label->SetLeft(clientW - HM - TW);
            label->Peer()->setLayoutDirection(Qt::RightToLeft);
        }
        // A button row wider than the client area is narrowed to fit; the buttons themselves
        // shrink only when they are wider than the standard width.
        if (clientW < 2 * HM + GW && n > 0) {
            GW = clientW - 2 * HM;
            if (BW > kStandardButtonWidth) BW = (GW - (n - 1) * BS) / n;
        }
        // Centres the button row below the text, the gap and the check box.
        int X = (clientW - GW) / 2;
        int Y = VM + TH + VS + CH;
        // When the capped height cannot hold text, check box, buttons and margins, the label moves
        // into a borderless scroll box that fills the room above them. The check box and button
        // row move below it, and the label is measured again at the box's inner width so that its
        // wrapping matches.
        if (clientH < Y + BH + VM) {
            auto* scroll = new Te3_ScrollBox(form);
            scroll->SetParent(form);
            scroll->SetCtl3D(false);
            scroll->SetBorderStyle(0);
            const int sl = label->Left(), st = label->Top();
            scroll->SetBounds(sl, st, clientW - sl - HM,
                              std::max(1, clientH - st - VS - CH - BH - VM));
            if (form->FCheck) form->FCheck->SetTop(scroll->Top() + scroll->Height() + VS);
            Y = scroll->Top() + scroll->Height() + VS + CH;
            label->SetParent(scroll);
            const int innerW = std::max(1, scroll->ClientWidth());
            QRect r2 = fm.boundingRect(QRect(0, 0, innerW, 0),
                                       Qt::TextWordWrap | Qt::TextExpandTabs, Q(message));
            label->SetBounds(0, 0, innerW, r2.height());
            form->FScroll = scroll;
        }
        // Captions wider than L are cut to L minus the width of "..." and then get "..." appended,
        // with the full caption kept in a hint; a button narrowed below the standard width loses
        // 20 pixels of padding from L.
        const int L = BW < kStandardButtonWidth ? BW - 20 : BW;
        const int E = fm.horizontalAdvance("...");
        for (int i = 0; i < n; ++i) {
            auto* b = new Te3_SpeedButton(form);
            b->SetName("Button" + std::to_string(i));
            // The name "Button<i>" lets the lookup below find a button by index; a click stores
            // that index as the form's result and closes the form.
            b->SetTag(i);
            b->SetParent(form);
            const std::string& cap = captions[static_cast<size_t>(i)];
            b->SetCaption(cap);
            if (cap == "&Cancel") form->FCancelButton = b;
            if (cw[static_cast<size_t>(i)] > L) {
                b->SetHint(cap);
                b->SetShowHint(true);
                b->SetCaption(ShortenToWidth(cap, L - E, width) + "...");
            }
            b->SetBounds(X, Y, BW, BH);
            b->SetEvent("OnClick", "TNotifyEvent",
                        vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([form, i](vcl::TObject*) {
                                            form->FResult = i;
                                            form->Close();
                                        })));
            X += BW + BS;
        }
        // Esc answers with the cancel button, else as a standard message box does; a question
        // (more than one answer) opens with the focus on that safe answer, so that neither Esc
        // nor Return deletes, ends or replaces anything by surprise.
        auto button = [form](int i) {
            return vcl::As<Te3_SpeedButton>(form->FindComponent("Button" + std::to_string(i)));
        };
        // Escape choice in order: the "&Cancel" button, then the first caption that matches a
        // cancel word, then the first that matches a no word, then a sole button.
        Te3_SpeedButton* escape = form->FCancelButton;
        for (auto answers : {std::initializer_list<const char*>{"Cancel", "Cancelar"},
                             std::initializer_list<const char*>{"No", "N\u00e3o"}})
            for (int i = 0; i < n && !escape; ++i)
                if (IsAnswer(captions[static_cast<size_t>(i)], answers)) escape = button(i);
        if (!escape && n == 1) escape = button(0);
        form->FEscapeButton = escape;
        // Focus goes to the escape button only when there is a choice to make.
        if (escape && n > 1) form->SetActiveControl(escape);
        // Run again to reach the controls created since the first call; then every control takes a
        // copy of the form's font.
        AdjustFonts(*form);
        for (TComponent* c : form->ComponentList())
            if (auto ctl = vcl::As<vcl::TControl>(c)) ctl->Font()->Assign(*form->Font());
    } catch (...) {
        delete form;
        throw;
    }
    return form;
}

int ExecuteButtonMessage(vcl::TMessageBoxRequest& req) {
    // The unique_ptr frees the form once it has been shown; an empty check caption means no check
    // box.
    std::unique_ptr<TMessageForm> form(CreateButtonMessageForm(
        req.Text, req.Buttons, req.CheckCaption.empty() ? nullptr : &req.CheckCaption));
    form->SetPosition(vcl::poScreenCenter);
    form->SetBorderStyle(3);
    form->SetCaption(req.Title);
    SetDialogFrame(*form, false);
    form->ShowModal();
    // The check state and the clicked index are read after ShowModal returns, before the form is
    // freed.
    req.Checked = form->Checked();
    return form->Result();
}

int ShowButtonMessage(const std::string& title, const std::string& message,
                      const std::vector<std::string>& captions) {
    vcl::TMessageBoxRequest req;
    req.Title = title;
    req.Text = message;
    req.Buttons = captions;
    // The request goes to the modal driver's MessageBox, and its result is returned unchanged.
    return vcl::ModalDriver().MessageBox(req);
}

int ShowButtonMessageCheck(const std::string& title, const std::string& message,
                           const std::string& checkCaption, bool& checked,
                           const std::vector<std::string>& captions) {
    vcl::TMessageBoxRequest req;
    req.Title = title;
    req.Text = message;
    req.Buttons = captions;
    req.CheckCaption = checkCaption;
    req.Checked = false;  // the box always starts unchecked
    int r = vcl::ModalDriver().MessageBox(req);
    // The check state is copied back from the request after the call.
    checked = req.Checked;
    return r;
}

// ---- information and progress windows ----------------------------------------------------------

namespace {
// The panels and bevel both windows share. The information window is a dialog centred on the
// screen; the progress window keeps its sizeable frame and its designed place.
void BuildInfoLayout(vcl::TForm& f, Te3_Panel*& panel1, Te3_Panel*& panel2, Te3_Bevel*& bevel3,
                     bool centredDialog) {
    if (centredDialog) {
        f.SetBorderStyle(3);
        f.SetPosition(vcl::poScreenCenter);
    }
    f.SetKeyPreview(true);
    f.SetScaled(false);
    // Panel1 holds the bevel at its bottom edge, and Panel2 takes a 22-pixel strip at the bottom
    // of the form. Panel1 is set to fill the form last, after Panel2 has taken its strip.
    panel1 = MakeChild<Te3_Panel>(&f, &f, "Panel1", 0, 0, 300, 100);
    SetProps(panel1, {{"BevelOuter", "bvNone"}, {"MnWidth", "5"}, {"MnHeight", "5"}});
    bevel3 = MakeChild<Te3_Bevel>(&f, panel1, "Bevel3", 0, 98, 300, 2);
    SetProps(bevel3, {{"Ctl3D", "True"},
                      {"Frame2DColor", "clBlack"},
                      {"Shape", "bsTopLine"},
                      {"Align", "alBottom"}});
    panel2 = MakeChild<Te3_Panel>(&f, &f, "Panel2", 0, 100, 300, 22);
    SetProps(
        panel2,
        {{"BevelOuter", "bvNone"}, {"MnWidth", "5"}, {"MnHeight", "5"}, {"Align", "alBottom"}});
    SetProps(panel1, {{"Align", "alClient"}});
}

QRect MeasureInfo(const vcl::TForm& f, const std::string& text) {
    QFontMetrics fm(f.Font()->ToQFont());
    // Both windows wrap their text at a fixed 320 pixels in the form's font.
    return fm.boundingRect(QRect(0, 0, 320, 0), Qt::TextWordWrap, Q(text));
}
}  // namespace

TClassInfo& TFormMessage::StaticClass() {
    static TClassInfo info("TFormMessage", &vcl::TForm::StaticClass(),
                           [](TComponent* o) { return new TFormMessage(o); });
    return info;
}

TFormMessage::TFormMessage(TComponent* owner) : vcl::TForm(owner) {
    SetCaption("FormMessage");
    // The designed bounds; ShowInfoMessageForm keeps Left and Top but replaces the size.
    SetBounds(408, 102, 300, 122);
    Font()->SetName("MS Sans Serif");  // the layout's font, which measures the text
    Font()->SetHeight(-12);
    BuildInfoLayout(*this, Panel1, Panel2, Bevel3, true);
    Label1 = MakeChild<Te3_Label>(this, Panel1, "Label1", 124, 36, 38, 15);
    SetProps(Label1, {{"DeleteAlign", "taRightJustify"},
                      {"Scale", "False"},
                      {"Caption", "Label1"},
                      {"WordWrap", "True"},
                      {"Alignment", "taCenter"},
                      {"AutoSize", "False"}});
}

TClassInfo& TFormProgressInfo::StaticClass() {
    static TClassInfo info("TFormProgressInfo", &vcl::TForm::StaticClass(),
                           [](TComponent* o) { return new TFormProgressInfo(o); });
    return info;
}

TFormProgressInfo::TFormProgressInfo(TComponent* owner) : vcl::TForm(owner) {
    SetCaption("FormProgress");
    SetBounds(525, 277, 308, 156);
    Font()->SetName("MS Sans Serif");
    Font()->SetHeight(-12);
    BuildInfoLayout(*this, Panel1, Panel2, Bevel3, false);
    lblStaticText = MakeChild<Te3_Label>(this, Panel1, "lblStaticText", 4, 16, 293, 21);
    SetProps(lblStaticText,
             {{"DeleteAlign", "taRightJustify"}, {"Scale", "False"}, {"WordWrap", "True"}});
}

TFormProgressInfo::~TFormProgressInfo() {
    // The progress label is created without an owner, so this destructor is what frees it.
    delete ProgressLabel;
}

void TFormProgressInfo::SetVisible(bool v) {
    vcl::TForm::SetVisible(v);
    // Hiding the window also stops the progress dots.
    if (!v && ProgressLabel) ProgressLabel->SetShowProgress(false);  // hidden: the dots stop
}

TFormMessage* ShowInfoMessageForm(TFormMessage* window, const std::string& caption,
                                  const std::string& text) {
    // Reuses the given window or creates one owned by the application; the window is returned so
    // the caller can pass it in again next time.
    if (!window) window = new TFormMessage(&vcl::Application());
    window->Panel2->SetVisible(false);
    AdjustFonts(*window);
    QRect r = MeasureInfo(*window, text);
    const int W = r.width(), H = r.height();
    // Width is the text width plus 34, at least 250; height is the text height plus 94. Text of
    // 200 by 30 gives 250 by 124.
    window->SetBounds(window->Left(), window->Top(), std::max(W + 34, 250), H + 94);
    window->SetCaption(caption);
    SetDialogFrame(*window, true);
    // Aligning first gives Panel1 its final size, so Label1 can be centred in it with 4 extra
    // pixels of width and 14 of height.
    window->AlignControls();
    Te3_Panel* p = window->Panel1;
    window->Label1->SetBounds((p->Width() - W - 4) / 2, (p->Height() - H - 14) / 2, W + 4, H + 14);
    window->Label1->SetCaption(text);
    window->Label1->SetParentFont(false);
    window->Label1->Font()->SetSize(9);
    AdjustFonts(*window);
    return window;
}

TFormProgressInfo* ShowProgressInfoForm(TFormProgressInfo* window, const std::string& caption,
                                        const std::string& text, const std::string& progressText) {
    // Created without an owner: the caller owns a new progress window.
    if (!window) window = new TFormProgressInfo(nullptr);
    window->Panel2->SetVisible(false);
    QRect r = MeasureInfo(*window, text);
    const int W = r.width(), H = r.height();
    window->SetBounds(window->Left(), window->Top(), std::max(W + 4 + 30, 250), H + 114);
    window->SetCaption(caption);
    SetDialogFrame(*window, false);
    window->lblStaticText->SetCaption(text);
    // The progress label is created once and reused on every later call.
    if (!window->ProgressLabel) {
        auto* pl = new Te3_ProgressLabel(nullptr);
        pl->SetParent(window->Panel1);
        pl->SetParentFont(false);
        pl->Font()->SetSize(9);
        pl->SetWordWrap(true);
        pl->SetInterval(1000);
        pl->SetMaxDotCount(20);
        pl->SetWidth(250);
        window->ProgressLabel = pl;
    }
    window->AlignControls();
    window->lblStaticText->SetBounds(window->lblStaticText->Left(), 16, W + 4, H + 14);
    // The progress line reaches at most to the right edge of the window's room (the panel fills
    // it): what stands beyond it would make the window scroll.
    Te3_ProgressLabel* pl = window->ProgressLabel;
    pl->SetBounds(4, window->lblStaticText->Top() + window->lblStaticText->Height() + 8,
                  std::min(250, window->ClientWidth() - 4), pl->Height());
    pl->SetCaption(progressText);
    // The dots keep running until the window is hidden.
    pl->SetShowProgress(true);
    return window;
}

void RegisterMessageWindows() {
    // Makes the three window classes creatable by name and routes message box requests to
    // ExecuteButtonMessage.
    vcl::RegisterClass(TMessageForm::StaticClass());
    vcl::RegisterClass(TFormMessage::StaticClass());
    vcl::RegisterClass(TFormProgressInfo::StaticClass());
    vcl::SetMessageBoxImplementation(
        [](vcl::TMessageBoxRequest& req) { return ExecuteButtonMessage(req); });
}

}  // namespace e3
