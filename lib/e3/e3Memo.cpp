/*
 * Runs the memo control on a QPlainTextEdit peer, keeping its own copy of the text in FText with
 * LF breaks and handing it to callers with CR LF breaks. Once the peer exists it is the source for
 * the text and the selection, and FText, FSelStart and FSelLength stand in before then; CreatePeer
 * and UpdatePeer push them into the peer. FSettingText is raised around every write the code makes
 * to the peer, so the textChanged handler reacts only to user edits, which set Modified and raise
 * OnChange. SetReadOnly, SetLockedEdit and SetEnabled share the saved enabled colour and the
 * disabled colour, and the class-info functions publish the properties of Te3Memo and Te3_Memo.
 */
#include "e3Memo.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextOption>

#include "e3Containers.h"
#include "e3Viewport_p.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// CR LF pairs must be replaced before lone CRs, so "a\r\nb" becomes "a\nb" rather than "a\n\nb".
QString ToLf(const std::string& t) {
    QString s = QString::fromStdString(t);
    s.replace("\r\n", "\n");
    s.replace('\r', '\n');
    return s;
}

// Expects LF-only text, as ToLf yields, and turns each LF into CR LF.
QString WithCrLf(const QString& lf) {
    QString s = lf;
    s.replace('\n', "\r\n");
    return s;
}

// The mark lies on the frame, above the scrolled text: an overlay that lets the mouse through.
class TMarkOverlay : public QWidget {
public:
    // Mouse events pass through to the editor below, and with no system background only the
    // painted mark covers the text.
    TMarkOverlay(QWidget* parent, Te3CustomMemo* owner) : QWidget(parent), Owner(owner) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    // Draws the owner's current mark at the corners MarkPoints computes in control coordinates.
    void paintEvent(QPaintEvent*) override {
        PaintMandatoryMark(*this, Owner->Mark(), *Owner, Owner->MarkPoints());
    }
    Te3CustomMemo* Owner;
};

class TMemoPeer : public QPlainTextEdit {
public:
    TMemoPeer(QWidget* parent, Te3CustomMemo* owner)
        : QPlainTextEdit(parent), Owner(owner), Overlay(new TMarkOverlay(this, owner)) {}
    // The overlay is resized to the editor's whole rect and raised on every resize, so the mark
    // stays above the viewport and scroll bars.
    void resizeEvent(QResizeEvent* e) override {
        QPlainTextEdit::resizeEvent(e);
        Overlay->setGeometry(rect());
        Overlay->raise();
    }
    Te3CustomMemo* Owner;
    TMarkOverlay* Overlay;
};

// The ScrollBars setter casts the list index straight to TScrollStyle, so this order must follow
// that enum.
const std::vector<std::string>& ScrollNames() {
    static const std::vector<std::string> v = {"ssNone", "ssHorizontal", "ssVertical", "ssBoth"};
    return v;
}

}  // namespace

// Goes through ToLf first so that any break style ends as exactly one CR LF, e.g. "a\rb\nc" gives
// "a\r\nb\r\nc".
std::string ToCrLf(const std::string& text) {
    return WithCrLf(ToLf(text)).toStdString();
}

TClassInfo& Te3CustomMemo::StaticClass() {
    static TClassInfo info("Te3CustomMemo", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3Memo::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3Memo", &Te3CustomMemo::StaticClass(),
                     [](TComponent* o) { return new Te3Memo(o); });
        using M = Te3Memo;
        // HideSelection always reads true and ignores writes; Lines reads through LinesText
        // (trailing CR LF) but writes through SetText.
        PublishMandatoryMark(
            vcl::TPropBuilder<M>(c)
                .Enum("Alignment", AlignmentNames(), &M::Alignment, &M::SetAlignment)
                .Bool(
                    "HideSelection", [](M&) { return true; }, [](M&, bool) {})
                .Str("Lines", &M::LinesText, &M::SetText)
                .Int("MaxLength", &M::MaxLength, &M::SetMaxLength)
                .Bool("Modified", &M::Modified, &M::SetModified)
                .Bool("ReadOnly", &M::ReadOnly, &M::SetReadOnly)
                .Enum("ScrollBars", ScrollNames(), &M::ScrollBars,
                      [](M& x, int64_t v) { x.SetScrollBars(static_cast<TScrollStyle>(v)); })
                .Str("Text", &M::Text, &M::SetText)
                .Bool("WantReturns", &M::WantReturns, &M::SetWantReturns)
                .Bool("WantTabs", &M::WantTabs, &M::SetWantTabs)
                .Bool("WordWrap", &M::WordWrap, &M::SetWordWrap))
            .Color("DisabledColor", &M::DisabledColor, &M::SetDisabledColor);
        return c;
    }();
    return info;
}

TClassInfo& Te3_Memo::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Memo", &Te3Memo::StaticClass(),
                     [](TComponent* o) { return new Te3_Memo(o); });
        using M = Te3_Memo;
        vcl::TPropBuilder<M> b(c);
        // _SetFocus and _SelectAll act as write-only commands that always read false, while _Text
        // and LinesString are further names for Text.
        b.Bool("LockedEdit", &M::LockedEdit, &M::SetLockedEdit)
            .Str("_Text", &M::Text, &M::SetText)
            .Str("LinesString", &M::Text, &M::SetText)
            .Bool(
                "_SetFocus", [](M&) { return false; }, [](M& x, bool) { x.SetFocus(); })
            .Bool(
                "_SelectAll", [](M&) { return false; }, [](M& x, bool) { x.SelectAll(); })
            .Int("SelStart", &M::SelStart, &M::SetSelStart)
            .Int("SelLength", &M::SelLength, &M::SetSelLength)
            .Str("SelText", &M::SelText, &M::SetSelText);
        PublishEvents(
            b, {"OnChange", "OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver",
                "OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
        PublishStandard(c,
                        "BevelEdges BevelInner BevelKind BevelOuter BiDiMode BorderStyle "
                        "Constraints Ctl3D DragCursor DragKind DragMode ImeMode ImeName "
                        "OEMConvert Parent ParentBiDiMode ParentColor ParentCtl3D ParentFont "
                        "ParentShowHint",
                        {{"BorderStyle", vcl::TPropKind::Enum, BorderStyleNames(), 1},
                         {"OEMConvert", vcl::TPropKind::Boolean, {}, 0}});
        return c;
    }();
    return info;
}

// FEnabledColor takes the starting colour so that enabling again, or leaving read-only, can
// restore it.
Te3CustomMemo::Te3CustomMemo(TComponent* owner) : vcl::TWinControl(owner) {
    FWidth = 185;
    FHeight = 89;
    SetTabStop(true);
    vcl::TControl::SetColor(vcl::clWindow);
    FEnabledColor = Color();
}

const TClassInfo& Te3CustomMemo::PublishedClass() const {
    return Te3Memo::StaticClass();
}

QWidget* Te3CustomMemo::CreatePeer(QWidget* parentWidget) {
    auto* e = new TMemoPeer(parentWidget, this);
    // The peer starts from the text held before it existed.
    e->setPlainText(FText);
    // The mouse over the text rows raises the mouse events, as over any control.
    new TViewportInput(e, this, true);
    e->setMouseTracking(true);
    // Writes made while FSettingText is set are ignored, and so are signals from a widget that no
    // longer maps to this control.
    QObject::connect(e, &QPlainTextEdit::textChanged, e, [this, e] {
        if (vcl::ControlOfWidget(e) != this || FSettingText) return;
        vcl::Guarded([this, e] {
            QString now = e->toPlainText();
            // Example: MaxLength 5, text "abcdef", caret 6 gives text "abcde" and caret 5; if the
            // cut text equals FText, the keystroke was lost entirely and no change is reported.
            if (FMaxLength > 0 && now.size() > FMaxLength) {
                // The window takes no more than MaxLength characters.
                int pos = std::min(e->textCursor().position(), FMaxLength);
                // Guards against the re-entrant textChanged that setPlainText raises.
                FSettingText = true;
                e->setPlainText(now.left(FMaxLength));
                FSettingText = false;
                QTextCursor c = e->textCursor();
                c.setPosition(pos);
                e->setTextCursor(c);
                now = e->toPlainText();
                if (now == FText) return;
            }
            // Only user edits reach this point, so FModified marks user changes and never SetText.
            FText = now;
            FModified = true;
            FireNotify("ONCHANGE");
        });
    });
    return e;
}

// Null before the peer is created.
QPlainTextEdit* Te3CustomMemo::Editor() const {
    return dynamic_cast<QPlainTextEdit*>(PeerIfAny());
}

void Te3CustomMemo::UpdatePeer() {
    TWinControl::UpdatePeer();
    QPlainTextEdit* e = Editor();
    if (!e) return;
    // The text is rewritten only when it differs, because setPlainText replaces the document and
    // its cursor.
    if (e->toPlainText() != FText) {
        FSettingText = true;
        e->setPlainText(FText);
        FSettingText = false;
    }
    e->setReadOnly(FReadOnly);
    e->setLineWrapMode(FWordWrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
    e->setVerticalScrollBarPolicy(FScrollBars == ssVertical || FScrollBars == ssBoth
                                      ? Qt::ScrollBarAlwaysOn
                                      : Qt::ScrollBarAlwaysOff);
    e->setHorizontalScrollBarPolicy(FScrollBars == ssHorizontal || FScrollBars == ssBoth
                                        ? Qt::ScrollBarAlwaysOn
                                        : Qt::ScrollBarAlwaysOff);
    // Without WantTabs, Tab moves focus instead of inserting a tab.
    e->setTabChangesFocus(!FWantTabs);
    QTextOption option = e->document()->defaultTextOption();
    // Alignment 0 is left, 1 right and 2 centred; the document option is replaced only when it
    // changes.
    const Qt::Alignment align = FAlignment == 1   ? Qt::AlignRight
                                : FAlignment == 2 ? Qt::AlignHCenter
                                                  : Qt::AlignLeft;
    if (option.alignment() != align) {
        option.setAlignment(align);
        e->document()->setDefaultTextOption(option);
    }
    QPalette pal = e->palette();
    // The Base colour follows Color(), so colour changes made by the read-only and enabled logic
    // show in the text area.
    pal.setColor(QPalette::Base, vcl::ColorToQColor(Color()));
    e->setPalette(pal);
}

std::string Te3CustomMemo::Text() const {
    QPlainTextEdit* e = Editor();
    // Prefers the peer's live text and falls back to FText before the peer exists.
    return WithCrLf(e ? e->toPlainText() : FText).toStdString();
}

std::string Te3CustomMemo::LinesText() const {
    std::string t = Text();
    // Adds a final CR LF unless the text is empty, e.g. "a\r\nb" gives "a\r\nb\r\n".
    return t.empty() ? t : t + "\r\n";
}

void Te3CustomMemo::SetText(const std::string& t) {
    QString lf = ToLf(t);
    // Compared before FText is overwritten, against the peer's text when there is one; OnChange
    // fires only on a real change, and Modified is left untouched.
    const bool changed = lf != (Editor() ? Editor()->toPlainText() : FText);
    FText = lf;
    if (QPlainTextEdit* e = Editor()) {
        FSettingText = true;
        e->setPlainText(lf);
        FSettingText = false;
        QTextCursor c = e->textCursor();
        c.setPosition(0);
        e->setTextCursor(c);
    }
    FSelStart = 0;
    FSelLength = 0;
    if (changed) FireNotify("ONCHANGE");
}

int Te3CustomMemo::SelStart() const {
    if (QPlainTextEdit* e = Editor()) return e->textCursor().selectionStart();
    return FSelStart;
}

int Te3CustomMemo::SelLength() const {
    if (QPlainTextEdit* e = Editor())
        return e->textCursor().selectionEnd() - e->textCursor().selectionStart();
    return FSelLength;
}

// The stored value is clamped to FText and the peer position to the peer's own text; either way
// the selection collapses to a caret.
void Te3CustomMemo::SetSelStart(int v) {
    int n = static_cast<int>(FText.size());
    FSelStart = std::clamp(v, 0, n);
    FSelLength = 0;
    if (QPlainTextEdit* e = Editor()) {
        QTextCursor c = e->textCursor();
        c.setPosition(std::clamp(v, 0, static_cast<int>(e->toPlainText().size())));
        e->setTextCursor(c);
    }
}

// Anchors at the current SelStart and moves the end by v. Example: text "hello", SelStart 1,
// SetSelLength(10) selects positions 1 to 5.
void Te3CustomMemo::SetSelLength(int v) {
    int s = SelStart();
    FSelLength = std::clamp(v, 0, static_cast<int>(FText.size()) - s);
    if (QPlainTextEdit* e = Editor()) {
        QTextCursor c = e->textCursor();
        c.setPosition(s);
        c.setPosition(std::clamp(s + v, 0, static_cast<int>(e->toPlainText().size())),
                      QTextCursor::KeepAnchor);
        e->setTextCursor(c);
    }
}

std::string Te3CustomMemo::SelText() const {
    if (QPlainTextEdit* e = Editor())
        return WithCrLf(e->textCursor().selectedText().replace(QChar(0x2029), '\n')).toStdString();
    return WithCrLf(FText.mid(FSelStart, FSelLength)).toStdString();
}

void Te3CustomMemo::SetSelText(const std::string& t) {
    const QString lf = ToLf(t);
    if (QPlainTextEdit* e = Editor()) {
        QTextCursor c = e->textCursor();
        // With a peer, FText, Modified and OnChange are updated by the textChanged handler.
        c.insertText(lf);  // the window reports the change
        e->setTextCursor(c);
        return;
    }
    // Without a peer the splice is done by hand. Example: FText "abc", selection 1 with length 1,
    // inserting "XY" gives "aXYc" with the caret at 3.
    const int s = std::clamp(FSelStart, 0, static_cast<int>(FText.size()));
    const int l = std::clamp(FSelLength, 0, static_cast<int>(FText.size()) - s);
    QString now = FText;
    now.replace(s, l, lf);
    FSelStart = s + static_cast<int>(lf.size());
    FSelLength = 0;
    if (now == FText) return;
    FText = now;
    FModified = true;
    FireNotify("ONCHANGE");
}

void Te3CustomMemo::SetAlignment(int a) {
    // Values outside 0..2 are clamped to the nearest one.
    FAlignment = std::clamp(a, 0, 2);
    UpdatePeer();
}

void Te3CustomMemo::SelectAll() {
    if (QPlainTextEdit* e = Editor()) e->selectAll();
    FSelStart = 0;
    FSelLength = static_cast<int>(FText.size());
}

void Te3CustomMemo::ApplyReadOnly(bool v) {
    FReadOnly = v;
    if (QPlainTextEdit* e = Editor()) e->setReadOnly(v);
}

void Te3CustomMemo::SetReadOnly(bool v) {
    // FSavedReadOnly always records the request; while locked, a request to drop read-only is
    // stored here and applied when SetLockedEdit(false) runs.
    FSavedReadOnly = v;
    if (v || !FLockedEdit) {
        FReadOnlyShown = v;
        ApplyReadOnly(v);
    } else {
        return;  // recorded, applied when the lock is released
    }
    // At design time the colour stays as it is.
    if (ComponentState() & vcl::csDesigning) return;
    if (v) {
        // The current colour is saved as the enabled colour only while it is that colour, i.e.
        // when enabled and not locked; then the disabled colour is shown.
        if (Enabled() && !FLockedEdit) FEnabledColor = Color();
        vcl::TControl::SetColor(FDisabledColor);
    } else if (Enabled() && !FLockedEdit) {
        vcl::TControl::SetColor(FEnabledColor);
    }
}

// Locking forces read-only but keeps the earlier FReadOnly in FSavedReadOnly, which
// SetReadOnly(true) would otherwise set to true. FLockedEdit is set only after that call, so the
// enabled colour is still saved. Unlocking clears the flag first, so SetReadOnly applies the saved
// value instead of deferring it.
void Te3CustomMemo::SetLockedEdit(bool v) {
    if (v == FLockedEdit) return;
    if (v) {
        bool noted = FReadOnly;
        SetReadOnly(true);
        FLockedEdit = true;
        FSavedReadOnly = noted;
    } else {
        FLockedEdit = false;
        SetReadOnly(FSavedReadOnly);
    }
}

void Te3CustomMemo::SetDisabledColor(vcl::TColor c) {
    FDisabledColor = c;
    // The new colour shows at once only while the memo is disabled or read-only.
    if (!Enabled() || FReadOnly) vcl::TControl::SetColor(c);
}

void Te3CustomMemo::SetEnabled(bool v) {
    // While loading or designing, disabling leaves the colour alone; enabling restores the enabled
    // colour only when the memo is not read-only.
    const bool quiet = Loading() || (ComponentState() & vcl::csDesigning);
    ApplyEnabledRule(*this, v, FEnabledWish, false, false, [this, quiet](bool s) {
        if (!s) {
            if (!quiet) vcl::TControl::SetColor(FDisabledColor);
        } else if (!FReadOnly) {
            vcl::TControl::SetColor(FEnabledColor);
        }
        vcl::TWinControl::SetEnabled(s);
    });
}

void Te3CustomMemo::SetScrollBars(TScrollStyle s) {
    FScrollBars = s;
    UpdatePeer();
}

void Te3CustomMemo::SetWordWrap(bool v) {
    FWordWrap = v;
    UpdatePeer();
}

void Te3CustomMemo::SetWantTabs(bool v) {
    FWantTabs = v;
    UpdatePeer();
}

// Example: Width 185, no vertical bar, Ctl3D true gives R = 185 - 0 - 1 - 4 = 180 and T = 0, so
// the corners are (180 - mark width, 0), (180, 0) and (180, mark height).
std::array<int, 6> Te3CustomMemo::MarkPoints() const {
    const int B = 1;
    int S = 0;
    if (FScrollBars == ssVertical || FScrollBars == ssBoth)
        S = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 1;
    bool ctl3d = true;
    // Ctl3D is read through a published property when the class has one and counts as true
    // otherwise.
    if (const vcl::TPropInfo* p = ClassType().FindProp("Ctl3D"); p && p->HasGetter())
        ctl3d = vcl::PropAsBool(p->Get(const_cast<Te3CustomMemo&>(*this)));
    const int R = Width() - S - B - (ctl3d ? 4 : 1);
    const int T = ctl3d ? B - 1 : B;
    return {R - FMark.Width, T, R, T, R, T + FMark.Height};
}

bool Te3CustomMemo::PeerEvent(QEvent* e) {
    if (e->type() == QEvent::MouseMove) {
        // Moves over the frame itself; those over the text rows come through the viewport.
        if (PeerIfAny() && vcl::CurrentInputReceiver() == PeerIfAny()) {
            auto* me = static_cast<QMouseEvent*>(e);
            MouseMove(vcl::ShiftStateOf(me->modifiers(), me->buttons()),
                      static_cast<int>(me->position().x()), static_cast<int>(me->position().y()));
        }
        return false;
    }
    if (e->type() == QEvent::KeyPress) {
        auto* ke = static_cast<QKeyEvent*>(e);
        // With WantReturns off, a plain Return or Enter goes to the base handling and is then
        // reported as handled, so the editor inserts no line break; Ctrl+Return falls through
        // unchanged.
        if ((ke->key() == Qt::Key_Return || ke->key() == Qt::Key_Enter) && !FWantReturns &&
            !(ke->modifiers() & Qt::ControlModifier))
            return TWinControl::PeerEvent(e) || true;
    }
    return TWinControl::PeerEvent(e);
}

}  // namespace e3
