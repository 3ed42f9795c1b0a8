/*
 * Holds the strict Base64 and UTF-8 decoders, the Unicode label and the Unicode edit. A caption
 * set as text goes through DecodeBase64Strict, then DecodeUtf8Strict, then SetWideCaption, which
 * stores the wide text, passes a UTF-8 copy to the base label and repaints; the label's own peer
 * paints only the wide text. The edit keeps FText and its QLineEdit peer in step in both
 * directions, and FSetting stops a change made by the program from being reported twice. The
 * StaticClass functions build each class's published properties once, on first call.
 */
#include "e3Unicode.h"

#include <QLineEdit>
#include <QPainter>

#include "e3Containers.h"
#include "e3Label_p.h"
#include "u3Base64.h"
#include "vclPeer.h"

namespace e3 {

bool DecodeUtf8Strict(const std::string& bytes, QString& out) {
    out.clear();
    size_t i = 0;
    const size_t n = bytes.size();
    // A leading byte-order mark is dropped, so EF BB BF 41 decodes to the single character 0x41.
    if (n >= 3 && static_cast<unsigned char>(bytes[0]) == 0xEF &&
        static_cast<unsigned char>(bytes[1]) == 0xBB &&
        static_cast<unsigned char>(bytes[2]) == 0xBF)
        i = 3;
    while (i < n) {
        auto c = static_cast<unsigned char>(bytes[i]);
        char32_t cp;
        int len;
        char32_t min;
        // The lead byte gives the sequence length and the smallest code point that needs that
        // length; the overlong check below uses that smallest value.
        if (c < 0x80) {
            cp = c;
            len = 1;
            min = 0;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            len = 2;
            min = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            len = 3;
            min = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            len = 4;
            min = 0x10000;
        } else {
            // A continuation byte (10xxxxxx) or a byte of 0xF8 or more cannot start a sequence.
            return false;
        }
        // The sequence must fit in what is left of the bytes; a cut-off last character fails the
        // whole text.
        if (i + static_cast<size_t>(len) > n) return false;  // truncated
        for (int k = 1; k < len; ++k) {
            auto b = static_cast<unsigned char>(bytes[i + static_cast<size_t>(k)]);
            if ((b & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
            // 0xE9.
            cp = (cp << 6) | (b & 0x3F);
        }
        // C0 80 decodes to 0, below the 0x80 a two-byte form needs, so it is refused.
        if (cp < min) return false;                      // overlong
        if (cp >= 0xD800 && cp <= 0xDFFF) return false;  // an encoded surrogate
        if (cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF) return false;
        // Code points above 0xFFFF become a UTF-16 pair: 0x1F600 gives v = 0xF600, then 0xD83D
        // (0xD800 + 0x3D) and 0xDE00 (0xDC00 + 0x200).
        if (cp > 0xFFFF) {
            char32_t v = cp - 0x10000;
            out += QChar(static_cast<char16_t>(0xD800 + (v >> 10)));
            out += QChar(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
        i += static_cast<size_t>(len);
    }
    return true;
}

bool DecodeBase64Strict(const std::string& text, std::string& bytes) {
    // The length must be a multiple of four, so unpadded Base64 is refused.
    if (text.size() % 4 != 0) return false;
    size_t pad = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        bool alpha = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '+' || c == '/';
        if (c == '=') {
            // A '=' may stand only in the last two places, and once one is seen any later alphabet
            // character fails: "QQ==" passes, "Q=Q=" fails at index 1.
            if (i + 2 < text.size()) return false;
            ++pad;
        } else if (!alpha || pad > 0) {
            return false;
        }
    }
    // Decoding is left to u3 once the text has passed every check.
    bytes = u3::DecodeBase64String(text);
    return true;
}

namespace {

class TUnicodeLabelPeer : public QWidget {
public:
    TUnicodeLabelPeer(QWidget* parent, Te3CustomUnicodeLabel* owner)
        : QWidget(parent), Owner(owner) {}
    void paintEvent(QPaintEvent*) override {
        // Paints nothing unless this widget is still the peer of the label it was made for.
        if (vcl::ControlOfWidget(this) != Owner) return;
        QPainter p(this);
        if (!Owner->Transparent()) p.fillRect(rect(), vcl::ColorToQColor(Owner->Color()));
        QString text = Owner->WideCaption();
        // Only the text before the first NUL character is drawn.
        int nul = text.indexOf(QChar(0));
        if (nul >= 0) text.truncate(nul);
        if (text.isEmpty()) return;
        p.setFont(Owner->Font()->ToQFont());
        // Alignment 0 is left, 1 is right, and any other value centres.
        int h = Owner->Alignment() == 0   ? Qt::AlignLeft
                : Owner->Alignment() == 1 ? Qt::AlignRight
                                          : Qt::AlignHCenter;
        int v = Owner->Layout() == tlTop      ? Qt::AlignTop
                : Owner->Layout() == tlBottom ? Qt::AlignBottom
                                              : Qt::AlignVCenter;
        int flags = h | v | (Owner->WordWrap() ? Qt::TextWordWrap : 0) |
                    (Owner->ShowAccelChar() ? Qt::TextShowMnemonic : 0);
        if (Owner->Enabled()) {
            p.setPen(vcl::ColorToQColor(Owner->Font()->Color()));
            p.drawText(rect(), flags, text);
            return;
        }
        // Embossed: the highlight one pixel right and down, the shadow on top.
        p.setPen(vcl::ColorToQColor(clBtnHighlight));
        p.drawText(rect().translated(1, 1), flags, text);
        p.setPen(vcl::ColorToQColor(vcl::clBtnShadow));
        p.drawText(rect(), flags, text);
    }
    Te3CustomUnicodeLabel* Owner;
};

}  // namespace

TClassInfo& Te3CustomUnicodeLabel::StaticClass() {
    static TClassInfo info("Te3CustomUnicodeLabel", &Te3CustomLabel::StaticClass());
    return info;
}

TClassInfo& Te3UnicodeLabel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3UnicodeLabel", &Te3CustomUnicodeLabel::StaticClass(),
                     [](TComponent* o) { return new Te3UnicodeLabel(o); });
        using L = Te3UnicodeLabel;
        // Publishes the Base64 caption, Transparent and WordWrap under their property names.
        vcl::TPropBuilder<L>(c)
            .Str("UnicodeCaption", &L::UnicodeCaption, &L::SetUnicodeCaption)
            .Bool("Transparent", &L::Transparent, &L::SetTransparent)
            .Bool("WordWrap", &L::WordWrap, &L::SetWordWrap);
        return c;
    }();
    return info;
}

TClassInfo& Te3_UnicodeLabel::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_UnicodeLabel", &Te3UnicodeLabel::StaticClass(),
                     [](TComponent* o) { return new Te3_UnicodeLabel(o); });
        PublishFormLabel<Te3_UnicodeLabel>(c);
        return c;
    }();
    return info;
}

Te3CustomUnicodeLabel::Te3CustomUnicodeLabel(TComponent* owner) : Te3CustomLabel(owner) {}

const TClassInfo& Te3CustomUnicodeLabel::PublishedClass() const {
    return Te3UnicodeLabel::StaticClass();
}

QWidget* Te3CustomUnicodeLabel::CreatePeer(QWidget* parentWidget) {
    return new TUnicodeLabelPeer(parentWidget, this);
}

void Te3CustomUnicodeLabel::SetWideCaption(const QString& c) {
    FWide = c;
    // The base label gets the UTF-8 form, so both captions hold the same text.
    Te3CustomLabel::SetCaption(c.toStdString());
    Repaint();
}

std::string Te3CustomUnicodeLabel::UnicodeCaption() const {
    // Returns Base64 of the caption's UTF-8 bytes, which SetUnicodeCaption reads back.
    return u3::EncodeStringBase64(FWide.toStdString());
}

void Te3CustomUnicodeLabel::SetUnicodeCaption(const std::string& base64) {
    std::string bytes;
    QString wide;
    // Either decode failing leaves an empty caption; a partly decoded string is never shown.
    if (!DecodeBase64Strict(base64, bytes) || !DecodeUtf8Strict(bytes, wide)) wide.clear();
    SetWideCaption(wide);
}

void Te3CustomUnicodeLabel::DoSetName(const std::string& name) {
    // A caption that still shows the old name follows the new one.
    const bool follow = FWide.toStdString() == Name();
    // Name() is compared before the base rename runs, so the check uses the old name.
    Te3CustomLabel::DoSetName(name);
    if (follow) SetWideCaption(QString::fromStdString(name));
}

// ---- Unicode edit ----------------------------------------------------------------------------

TClassInfo& Te3CustomUnicodeEdit::StaticClass() {
    static TClassInfo info("Te3CustomUnicodeEdit", &vcl::TWinControl::StaticClass());
    return info;
}

TClassInfo& Te3UnicodeEdit::StaticClass() {
    static TClassInfo info("Te3UnicodeEdit", &Te3CustomUnicodeEdit::StaticClass(),
                           [](TComponent* o) { return new Te3UnicodeEdit(o); });
    return info;
}

TClassInfo& Te3_UnicodeEdit::StaticClass() {
    static TClassInfo info = [] {
        TClassInfo c("Te3_UnicodeEdit", &Te3UnicodeEdit::StaticClass(),
                     [](TComponent* o) { return new Te3_UnicodeEdit(o); });
        using E = Te3_UnicodeEdit;
        vcl::TPropBuilder<E> b(c);
        b.Str("Text", &E::Text, &E::SetText)
            .WideChar("PasswordChar", &E::PasswordChar, &E::SetPasswordChar)
            .Bool("ReadOnly", &E::ReadOnly, &E::SetReadOnly)
            .Int("MaxLength", &E::MaxLength, &E::SetMaxLength);
        PublishEvents(
            b, {"OnChange", "OnClick", "OnContextPopup", "OnDblClick", "OnDragDrop", "OnDragOver",
                "OnEndDock", "OnEndDrag", "OnEnter", "OnExit", "OnKeyDown", "OnKeyPress", "OnKeyUp",
                "OnMouseDown", "OnMouseMove", "OnMouseUp", "OnStartDock", "OnStartDrag"});
        // Each entry gives a standard property's kind, its enum names and its default, such as
        // AutoSelect defaulting to 1.
        PublishStandard(
            c,
            "AutoSelect AutoSize BevelEdges BevelInner BevelKind BevelOuter BiDiMode "
            "BorderStyle CharCase Constraints Ctl3D DragCursor DragKind DragMode "
            "HideSelection ImeMode ImeName OEMConvert ParentBiDiMode ParentColor "
            "ParentCtl3D ParentFont ParentShowHint",
            {{"AutoSelect", vcl::TPropKind::Boolean, {}, 1},
             {"AutoSize", vcl::TPropKind::Boolean, {}, 1},
             {"HideSelection", vcl::TPropKind::Boolean, {}, 1},
             {"OEMConvert", vcl::TPropKind::Boolean, {}, 0},
             {"CharCase", vcl::TPropKind::Enum, {"ecNormal", "ecUpperCase", "ecLowerCase"}, 0},
             {"BorderStyle", vcl::TPropKind::Enum, BorderStyleNames(), 1}});
        return c;
    }();
    return info;
}

Te3CustomUnicodeEdit::Te3CustomUnicodeEdit(TComponent* owner) : vcl::TWinControl(owner) {
    // The default size of a new edit is 121 by 21.
    FWidth = 121;
    FHeight = 21;
    SetTabStop(true);
    vcl::TControl::SetColor(vcl::clWindow);
    Font()->SetName("Courier New");
}

const TClassInfo& Te3CustomUnicodeEdit::PublishedClass() const {
    return Te3UnicodeEdit::StaticClass();
}

QWidget* Te3CustomUnicodeEdit::CreatePeer(QWidget* parentWidget) {
    auto* e = new QLineEdit(parentWidget);
    e->setText(FText);
    // Text typed by the user is copied to FText and raised as ONCHANGE; changes made while
    // FSetting is set, or after the widget has moved to another control, are ignored.
    QObject::connect(e, &QLineEdit::textChanged, e, [this, e](const QString& t) {
        if (vcl::ControlOfWidget(e) != this || FSetting) return;
        vcl::Guarded([this, t] {
            FText = t;
            FireNotify("ONCHANGE");
        });
    });
    return e;
}

QLineEdit* Te3CustomUnicodeEdit::LineEdit() const {
    return dynamic_cast<QLineEdit*>(PeerIfAny());
}

void Te3CustomUnicodeEdit::UpdatePeer() {
    TWinControl::UpdatePeer();
    QLineEdit* e = LineEdit();
    if (!e) return;
    FSetting = true;
    // FSetting is held around setText so the textChanged handler does not raise ONCHANGE for this
    // copy; setText is skipped when the text already matches.
    if (e->text() != FText) e->setText(FText);
    FSetting = false;
    e->setReadOnly(FReadOnly);
    // A MaxLength of 0 means no limit here and is sent as 32767.
    e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
    e->setEchoMode(FPasswordChar ? QLineEdit::Password : QLineEdit::Normal);
    if (FPasswordChar) {
        // The wide password character is what the window shows.
        QString style = QString("lineedit-password-character: %1").arg(FPasswordChar);
        e->setStyleSheet(QString("QLineEdit { %1 }").arg(style));
    } else {
        e->setStyleSheet(QString());
    }
}

std::string Te3CustomUnicodeEdit::Text() const {
    QLineEdit* e = LineEdit();
    // With a peer the live widget text is read, otherwise the stored FText.
    return (e ? e->text() : FText).toStdString();
}

void Te3CustomUnicodeEdit::SetText(const std::string& t) {
    QString v = QString::fromStdString(t);
    // Setting the text it already has does nothing and raises no ONCHANGE.
    if (v == (LineEdit() ? LineEdit()->text() : FText)) return;
    FText = v;
    if (QLineEdit* e = LineEdit()) {
        FSetting = true;
        e->setText(v);
        FSetting = false;
    }
    // A change made by the program raises ONCHANGE once, here, while the signal handler stays
    // silent because of FSetting.
    FireNotify("ONCHANGE");
}

void Te3CustomUnicodeEdit::SetPasswordChar(int c) {
    // Values outside 0 to 0xFFFF turn the password character off, so 0x10000 means none.
    FPasswordChar = c < 0 || c > 0xFFFF ? 0 : c;
    UpdatePeer();
    Repaint();
}

void Te3CustomUnicodeEdit::SetReadOnly(bool v) {
    FReadOnly = v;
    if (QLineEdit* e = LineEdit()) e->setReadOnly(v);
}

void Te3CustomUnicodeEdit::SetMaxLength(int v) {
    // A negative length is stored as 0, the no-limit value.
    FMaxLength = v < 0 ? 0 : v;
    if (QLineEdit* e = LineEdit()) e->setMaxLength(FMaxLength > 0 ? FMaxLength : 32767);
}

int Te3CustomUnicodeEdit::SelStart() const {
    QLineEdit* e = LineEdit();
    if (!e) return 0;
    // With a selection this is its start, otherwise the cursor position; it is 0 when there is no
    // peer.
    return e->hasSelectedText() ? e->selectionStart() : e->cursorPosition();
}

int Te3CustomUnicodeEdit::SelLength() const {
    QLineEdit* e = LineEdit();
    // Returns 0 when nothing is selected or there is no peer.
    return e && e->hasSelectedText() ? e->selectionLength() : 0;
}

}  // namespace e3
