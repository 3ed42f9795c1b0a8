/*
 * Draws and sizes a text label through a Qt widget peer, and registers the published properties of
 * three label kinds. The peer's paint handler reads everything from its owning label: the
 * background, the font, the colour, the alignment flags and DisplayText. DisplayText shortens the
 * caption with ShortenCaption when Scale is on and neither WordWrap nor AutoSize is. SetCaption,
 * Loaded and FontChanged all run AdjustBounds, which resizes only with AutoSize and not while
 * loading. FocusControl is held with a free notification, so Notification clears it when that
 * component is removed, and DialogChar uses it to move focus on the caption's accelerator.
 */
#include "e3Label.h"

#include <QAccessible>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QWidget>
#include "e3Containers.h"
#include "e3Label_p.h"

#include "vclPeer.h"
#include "vclAccessible.h"

namespace e3 {

namespace {
// The widget that draws a label; it keeps no state of its own beyond the owner it reads at each
// paint.
class TLabelPeer : public QWidget {
public:
    TLabelPeer(QWidget* parent, Te3CustomLabel* owner) : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        // Draws only while vcl::ControlOfWidget still maps this widget to Owner; otherwise the
        // paint event leaves the widget as it is.
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        // A transparent label skips the fill so the parent shows through; UpdatePeer also sets
        // WA_TranslucentBackground to match.
        if (!Owner->Transparent()) p.fillRect(rect(), vcl::ColorToQColor(Owner->Color()));
        std::string text = Owner->DisplayText();
        if (text.empty()) return;
        p.setFont(Owner->Font()->ToQFont());
        // A disabled label is drawn in a fixed grey whatever its font colour.
        p.setPen(Owner->Enabled() ? vcl::ColorToQColor(Owner->Font()->Color())
                                  : QColor(128, 128, 128));
        // Alignment 0 draws left, 1 draws right, and any other value centres horizontally.
        int h = Owner->Alignment() == 0   ? Qt::AlignLeft
                : Owner->Alignment() == 1 ? Qt::AlignRight
                                          : Qt::AlignHCenter;
        // Only tlTop and tlBottom pin the text; tlCenter and any other value centre it vertically.
        int v = Owner->Layout() == tlTop      ? Qt::AlignTop
                : Owner->Layout() == tlBottom ? Qt::AlignBottom
                                              : Qt::AlignVCenter;
        // With ShowAccelChar, Qt's TextShowMnemonic flag makes "&" mark the underlined accelerator
        // instead of being drawn as text.
        int flags = h | v | (Owner->WordWrap() ? Qt::TextWordWrap : 0) |
                    (Owner->ShowAccelChar() ? Qt::TextShowMnemonic : 0);
        p.drawText(rect(), flags, QString::fromStdString(text));
    }
    Te3CustomLabel* Owner;
};

// Character positions of a UTF-8 text: removing one character removes all its bytes.
std::vector<std::string> SplitChars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size();) {
        size_t n = 1;
        unsigned char c = static_cast<unsigned char>(s[i]);
        // The lead byte gives the length: 0xF0 and above four bytes, 0xE0 three, 0xC0 two,
        // anything else (ASCII or a stray continuation byte) one; "é" (0xC3 0xA9) becomes one
        // entry of two bytes.
        if (c >= 0xF0)
            n = 4;
        else if (c >= 0xE0)
            n = 3;
        else if (c >= 0xC0)
            n = 2;
        // A sequence cut off at the end of the text keeps only the bytes that are there.
        n = std::min(n, s.size() - i);
        out.push_back(s.substr(i, n));
        i += n;
    }
    return out;
}

std::string Join(const std::vector<std::string>& v) {
    std::string s;
    for (const auto& c : v) s += c;
    return s;
}
}  // namespace

// Removes one character per round until the measured text plus a margin fits, then puts "..." at
// the last removal point.
std::string ShortenCaption(const std::string& caption, int width, int deleteAlign,
                           const std::function<int(const std::string&)>& textWidth) {
    std::vector<std::string> t = SplitChars(caption);
    const size_t full = t.size();
    size_t pos = t.size();  // 1-based position of the last removal
    // The first test uses a 4-pixel margin only; once a character is gone, the ellipsis width is
    // added, because the result will carry it.
    int margin = 4;
    while (!t.empty() && textWidth(Join(t)) + margin > width) {
        // deleteAlign 0 removes the first character, 1 the last, and any other value the middle
        // one: for "abcdef" pos = 6/2+1 = 4, so 'd' goes.
        pos = deleteAlign == 0 ? 1 : deleteAlign == 1 ? t.size() : t.size() / 2 + 1;
        t.erase(t.begin() + static_cast<long>(pos - 1));
        margin = textWidth("...") + 4;
    }
    // The ellipsis is added only if something was removed and something is left, so a caption
    // where nothing fits comes back empty.
    if (t.size() < full && !t.empty()) {
        // pos is the 1-based removal point; clamping puts end removals after the last character:
        // "abcdef" losing 'f' and then 'e' gives at = 4, "abcd...". Removals at the start give at
        // = 0, "...cdef".
        size_t at = std::min(pos - 1, t.size());
        t.insert(t.begin() + static_cast<long>(at), "...");
    }
    return Join(t);
}

TClassInfo& Te3CustomLabel::StaticClass() {
    // Shortening belongs to every label kind, the Unicode label's included.
    static TClassInfo info = [] {
        // Chained to TControl's class info and given no creation function, unlike Te3Label and
        // Te3_Label.
        TClassInfo c("Te3CustomLabel", &vcl::TControl::StaticClass());
        using L = Te3CustomLabel;
        vcl::TPropBuilder<L>(c)
            .Bool("Scale", &L::Scale, &L::SetScale)
            .Enum("DeleteAlign", AlignmentNames(), &L::DeleteAlign, &L::SetDeleteAlign);
        return c;
    }();
    return info;
}

TClassInfo& Te3Label::StaticClass() {
    static TClassInfo info = [] {
        // Chained to Te3CustomLabel's class info, with a factory that makes a Te3Label for an
        // owner component.
        TClassInfo c("Te3Label", &Te3CustomLabel::StaticClass(),
                     [](TComponent* o) { return new Te3Label(o); });
        using L = Te3Label;
        vcl::TPropBuilder<L>(c)
            .Str("Caption", &L::Caption, &L::SetCaption)
            .Bool("Transparent", &L::Transparent, &L::SetTransparent)
            .Bool("WordWrap", &L::WordWrap, &L::SetWordWrap);
        return c;
    }();
    return info;
}

TClassInfo& Te3_Label::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_Label", &Te3Label::StaticClass(),
                     [](TComponent* o) { return new Te3_Label(o); });
        // Adds the shared text-form property and event list from e3Label_p.h.
        PublishFormLabel<Te3_Label>(c);
        return c;
    }();
    return info;
}

// Defaults to 120 by 16 with the button-face colour, and takes its parent's colour.
Te3CustomLabel::Te3CustomLabel(TComponent* owner) : vcl::TControl(owner) {
    FWidth = 120;
    FHeight = 16;
    SetColor(vcl::clBtnFace);
    SetParentColor(true);
}

// Reports Te3Label's class info rather than Te3CustomLabel's own.
const TClassInfo& Te3CustomLabel::PublishedClass() const {
    return Te3Label::StaticClass();
}

QWidget* Te3CustomLabel::CreatePeer(QWidget* parentWidget) {
    return new TLabelPeer(parentWidget, this);
}

bool Te3CustomLabel::PeerPaintsFromControl() const {
    // True only when a peer exists and it is the TLabelPeer made by CreatePeer.
    return dynamic_cast<TLabelPeer*>(PeerIfAny()) != nullptr;
}

void Te3CustomLabel::SetCaption(const std::string& c) {
    // An unchanged caption returns here, so FCaptionWrites counts only real changes, and no
    // resize, repaint or accessibility event happens.
    if (c == FCaption) return;
    FCaption = c;
    ++FCaptionWrites;
    AdjustBounds();
    Repaint();
    vcl::NotifyAccessible(this, QAccessible::NameChanged);
}

void Te3CustomLabel::AdjustBounds() {
    // Loaded runs this again once loading ends, so skipped calls made during loading are caught
    // up.
    if (!FAutoSize || Loading()) return;
    QFontMetrics fm(Font()->ToQFont());
    // An empty caption still takes one line.
    QString text = FCaption.empty() ? QStringLiteral(" ") : QString::fromStdString(FCaption);
    const int flags = FShowAccelChar ? Qt::TextShowMnemonic : 0;
    QSize size;
    if (FWordWrap) {
        // Wrapped text is measured inside the current width (at least 1) with a height bound of 1
        // << 20, so only the width limits the layout.
        QRect r = fm.boundingRect(QRect(0, 0, std::max(1, Width()), 1 << 20),
                                  flags | Qt::TextWordWrap, text);
        size = r.size();
    } else {
        size = fm.size(flags, text);
    }
    int left = Left();
    // A right-justified label moves its left edge so that its right edge stays put: left 100,
    // width 80 and a 50-pixel text give left 130.
    if (FAlignment == 1) left += Width() - size.width();
    SetBounds(left, Top(), size.width(), size.height());
}

void Te3CustomLabel::Loaded() {
    // The base class first ends the loading state, so AdjustBounds is no longer skipped.
    TControl::Loaded();
    AdjustBounds();
}

void Te3CustomLabel::FontChanged() {
    TControl::FontChanged();
    AdjustBounds();
}

void Te3CustomLabel::SetFocusControl(TComponent* c) {
    if (c == FFocusControl) return;
    // The free notification moves from the old component to the new one.
    if (FFocusControl) FFocusControl->RemoveFreeNotification(this);
    FFocusControl = c;
    if (c) c->FreeNotification(this);
    vcl::NotifyAccessible(this, QAccessible::NameChanged);
}

void Te3CustomLabel::Notification(TComponent* c, vcl::TOperation op) {
    TControl::Notification(c, op);
    // Drops the pointer when the focus component is being removed, so DialogChar never reaches a
    // freed component.
    if (op == vcl::TOperation::opRemove && c == FFocusControl) FFocusControl = nullptr;
}

bool Te3CustomLabel::DialogChar(uint16_t key) {
    auto* target = vcl::As<vcl::TWinControl>(FFocusControl);
    // Declines unless the target is a TWinControl, the label is enabled, ShowAccelChar is on, the
    // key is the caption's accelerator and the target can take focus.
    if (!target || !Enabled() || !FShowAccelChar || !vcl::IsAccel(key, Caption()) ||
        !target->CanFocus())
        return false;
    target->SetFocus();
    return true;
}

std::string Te3CustomLabel::DisplayText() const {
    // Returns the caption whole when Scale is off, when wrapping or autosizing, or when the width
    // is zero or less.
    if (!FScale || FWordWrap || FAutoSize || Width() <= 0) return FCaption;
    QFontMetrics fm(Font()->ToQFont());
    // Widths come from the horizontal advance of the label's own font, the same font the peer
    // draws with.
    return ShortenCaption(FCaption, Width(), FDeleteAlign, [&fm](const std::string& s) {
        return fm.horizontalAdvance(QString::fromStdString(s));
    });
}

void Te3CustomLabel::UpdatePeer() {
    TControl::UpdatePeer();
    if (QWidget* w = PeerIfAny()) {
        // The translucency attribute follows Transparent; update() schedules a repaint with the
        // new setting.
        w->setAttribute(Qt::WA_TranslucentBackground, FTransparent);
        w->update();
    }
}

bool Te3CustomLabel::PeerEvent(QEvent* e) {
    // Mouse enter and leave fire the ONMOUSEENTER and ONMOUSELEAVE handlers inside vcl::Guarded;
    // the event then still goes to the base class.
    if (e->type() == QEvent::Enter)
        vcl::Guarded([this] { FireNotify("ONMOUSEENTER"); });
    else if (e->type() == QEvent::Leave)
        vcl::Guarded([this] { FireNotify("ONMOUSELEAVE"); });
    return TControl::PeerEvent(e);
}

void Te3CustomLabel::SetEnabled(bool v) {
    // The requested state and FEnabledWish go to ApplyEnabledRule, which applies its result
    // through TControl::SetEnabled. The label repaints afterwards because its text colour depends
    // on Enabled.
    ApplyEnabledRule(*this, v, FEnabledWish, false, false,
                     [this](bool s) { TControl::SetEnabled(s); });
    Repaint();
}

}  // namespace e3
