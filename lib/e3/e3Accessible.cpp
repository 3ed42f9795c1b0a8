#include "e3Accessible.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDBusConnection>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QThread>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <climits>

#include "e3Accessible_p.h"
#include "e3CheckBox.h"
#include "e3ComboBox.h"
#include "e3DLDrawGrid.h"
#include "e3DataList.h"
#include "e3Edit.h"
#include "e3Gauge.h"
#include "e3GroupBox.h"
#include "e3Label.h"
#include "e3Locale.h"
#include "e3Memo.h"
#include "e3MessageBox.h"
#include "e3NavigationBar.h"
#include "e3Panel.h"
#include "e3Simple.h"
#include "e3SpeedButton.h"
#include "e3Splitter.h"
#include "e3TreeView.h"
#include "vclForms.h"
#include "vclAccessible.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// The pictures of a cell that shows a tick.
const char* const kCheckedImage = "Checked";
const char* const kUncheckedImage = "Unchecked";

// Marks a widget that an assistive technology reads as an alert (SpeakAsAlert).
const char* const kAlertProperty = "e3AccessibleAlert";

// Marks the invisible widgets that carry the announcements (Announce).
const char* const kAnnouncementProperty = "e3AccessibleAnnouncement";
// On the widget that announces: which of its announcement widgets speaks next.
const char* const kNextAnnouncementProperty = "e3AccessibleNextAnnouncement";
// On a window: the text it announced last.
const char* const kLastSaidProperty = "e3AccessibleLastSaid";
// On a grid's widget: a change of its table is to be told when the event loop turns.
const char* const kModelChangePendingProperty = "e3AccessibleModelChangePending";
// On a label's or box's widget: the text it last showed, told again only when it changes.
const char* const kSpokenTextProperty = "e3AccessibleSpokenText";
// On a label's widget: whether it is where its dialog tells what its job does (see TAccLabel).
const char* const kJobTextProperty = "e3AccessibleJobText";
// A widget speaks through a few announcement widgets in turn: a screen reader that asks for an
// announcement's text only once the program answers again (a job held it up) still reads the
// text of that announcement, not of the one after it.
constexpr int kAnnouncementWidgets = 4;

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QString TickWord(bool checked) {
    return Q(TickName(checked));
}

// A caption as read aloud: "&&" is an ampersand, a single "&" marks the accelerator.
QString StripAccel(const std::string& caption) {
    QString out;
    const QString s = Q(caption);
    for (int i = 0; i < s.size(); ++i) {
        if (s[i] == QLatin1Char('&')) {
            if (i + 1 < s.size() && s[i + 1] == QLatin1Char('&')) {
                out += QLatin1Char('&');
                ++i;
            }
            continue;
        }
        out += s[i];
    }
    return out.trimmed();
}

// The short part of a hint ("short|long").
QString ShortHint(const std::string& hint) {
    const QString h = Q(hint);
    const int bar = h.indexOf(QLatin1Char('|'));
    return (bar < 0 ? h : h.left(bar)).trimmed();
}

QString LongHint(const std::string& hint) {
    const QString h = Q(hint);
    const int bar = h.indexOf(QLatin1Char('|'));
    return (bar < 0 ? h : h.mid(bar + 1)).trimmed();
}

bool IsLabel(const vcl::TControl* c) {
    return vcl::As<Te3CustomLabel>(const_cast<vcl::TControl*>(c)) != nullptr;
}

// Controls whose peer is a Qt widget with Qt's own interface, named by a label of the form.
bool IsQtField(QWidget* w) {
    return qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
           qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
}

// Qt's widgets whose interface reads their own text (check boxes, radio buttons, group boxes,
// tab bars): they keep it.
bool IsQtSelfNamed(QWidget* w) {
    return qobject_cast<QAbstractButton*>(w) || qobject_cast<QGroupBox*>(w) ||
           qobject_cast<QTabBar*>(w);
}

bool ShowingOn(const vcl::TControl* c) {
    return c->Visible();
}

// The label on the same parent that stands beside the field (to its left, overlapping the
// middle of its first line: a memo's label stands by its top) or just above it, nearest first;
// labels that name another control are skipped.
vcl::TControl* LabelBeside(const vcl::TControl& field) {
    vcl::TWinControl* parent = field.Parent();
    if (!parent) return nullptr;
    const int midY = field.Top() + std::min(field.Height(), 24) / 2;
    vcl::TControl* best = nullptr;
    int bestGap = INT_MAX;
    vcl::TControl* above = nullptr;
    int aboveGap = INT_MAX;
    for (vcl::TControl* c : parent->ControlList()) {
        if (c == &field || !IsLabel(c) || !ShowingOn(c)) continue;
        auto* label = vcl::As<Te3CustomLabel>(c);
        if (label->FocusControl() && label->FocusControl() != &field) continue;
        if (label->Caption().empty()) continue;
        const int right = c->Left() + c->Width();
        if (c->Top() <= midY && midY <= c->Top() + c->Height() && right <= field.Left() + 4) {
            const int gap = field.Left() - right;
            if (gap < bestGap && gap < 200) {
                best = c;
                bestGap = gap;
            }
        }
        const int bottom = c->Top() + c->Height();
        const bool overlaps = c->Left() < field.Left() + field.Width() &&
                              field.Left() < c->Left() + std::max(c->Width(), 1);
        if (bottom <= field.Top() + 4 && overlaps) {
            const int gap = field.Top() - bottom;
            if (gap < aboveGap && gap < 40) {
                above = c;
                aboveGap = gap;
            }
        }
    }
    return best ? best : above;
}

// The control's place in the window it lies on.
QRect RectOnWindow(const vcl::TControl& c) {
    QRect r(c.Left(), c.Top(), c.Width(), c.Height());
    for (vcl::TWinControl* p = c.Parent(); p && p->Parent(); p = p->Parent())
        r.translate(p->Left(), p->Top());
    return r;
}

// Whether the control and every box around it show.
bool ShowingInWindow(const vcl::TControl& c) {
    for (const vcl::TControl* k = &c; k; k = k->Parent())
        if (!k->Visible()) return false;
    return true;
}

void CollectLabels(vcl::TWinControl& parent, std::vector<vcl::TControl*>& out) {
    for (vcl::TControl* c : parent.ControlList()) {
        if (!c->Visible()) continue;
        if (IsLabel(c)) out.push_back(c);
        if (auto* win = vcl::As<vcl::TWinControl>(c)) CollectLabels(*win, out);
    }
}

bool NamedByLabel(const vcl::TControl& c);

// Whether the label names a field of its own box (the label beside or above that field).
bool NamesFieldBesideIt(vcl::TControl* label) {
    vcl::TWinControl* parent = label->Parent();
    if (!parent) return false;
    for (vcl::TControl* k : parent->ControlList())
        if (k != label && NamedByLabel(*k) && LabelBeside(*k) == label) return true;
    return false;
}

// A heading that names the field from another box of the window: a label just above it (a
// panel's title over a list) or beside it, which names no field of its own box.
vcl::TControl* HeadingLabel(const vcl::TControl& field) {
    vcl::TControl* root = const_cast<vcl::TControl*>(&field);
    while (root->Parent()) root = root->Parent();
    auto* window = vcl::As<vcl::TWinControl>(root);
    if (!window || window == &field) return nullptr;
    std::vector<vcl::TControl*> labels;
    CollectLabels(*window, labels);
    const QRect f = RectOnWindow(field);
    vcl::TControl* best = nullptr;
    int bestGap = INT_MAX;
    for (vcl::TControl* c : labels) {
        if (c->Parent() == field.Parent() || !ShowingInWindow(*c)) continue;
        auto* label = vcl::As<Te3CustomLabel>(c);
        if (label->FocusControl() || label->Caption().empty()) continue;
        const QRect r = RectOnWindow(*c);
        int gap = INT_MAX;
        if (r.bottom() <= f.top() + 4 && r.left() < f.right() && f.left() < r.right())
            gap = f.top() - r.bottom();  // above
        else if (r.top() <= f.center().y() && f.center().y() <= r.bottom() &&
                 r.right() <= f.left() + 4)
            gap = f.left() - r.right();  // beside
        if (gap >= 40 || gap >= bestGap || NamesFieldBesideIt(c)) continue;
        best = c;
        bestGap = gap;
    }
    return best;
}

// The label whose focus control is `field`, found on the field's form.
vcl::TControl* BuddyLabel(const vcl::TControl& field) {
    vcl::TComponent* root = field.Owner();
    for (vcl::TComponent* o = root; o; o = o->Owner()) root = o;
    std::vector<vcl::TComponent*> todo{root ? root : const_cast<vcl::TControl*>(&field)};
    while (!todo.empty()) {
        vcl::TComponent* c = todo.back();
        todo.pop_back();
        if (auto* label = vcl::As<Te3CustomLabel>(c); label && label->FocusControl() == &field)
            return label;
        for (vcl::TComponent* k : c->ComponentList()) todo.push_back(k);
    }
    return nullptr;
}

// Whether the control is a field that takes its name from a label.
bool NamedByLabel(const vcl::TControl& c) {
    if (vcl::As<Te3CustomDLDrawGrid>(const_cast<vcl::TControl*>(&c))) return true;
    QWidget* w = c.PeerIfAny();
    return w && IsQtField(w);
}

// Gives a Qt widget with Qt's own interface the name and description its control has now.
void NameQtPeer(vcl::TControl& c) {
    QWidget* w = c.PeerIfAny();
    if (!w || qobject_cast<QGroupBox*>(w) || qobject_cast<QTabBar*>(w)) return;
    const QString name = Q(AccessibleName(c));
    if (w->accessibleName() != name) w->setAccessibleName(name);
    const QString desc = LongHint(c.Hint());
    if (desc != name && w->accessibleDescription() != desc) w->setAccessibleDescription(desc);
    // The edit line of a combo box is read with the combo box.
    if (auto* combo = qobject_cast<QComboBox*>(w); combo && combo->lineEdit() &&
                                                   combo->lineEdit()->accessibleName() != name)
        combo->lineEdit()->setAccessibleName(name);
    // The drop-down button of a field (the date edit's calendar button) is read with the field.
    if (qobject_cast<QLineEdit*>(w))
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
            if (!vcl::ControlOfWidget(b) && b->text().isEmpty() && b->accessibleName() != name)
                b->setAccessibleName(name);
}

// Gives every Qt field of a form its name (the form is being shown: its labels are in place).
void NameQtFields(vcl::TWinControl& parent) {
    for (vcl::TControl* c : parent.ControlList()) {
        if (QWidget* w = c->PeerIfAny(); w && (IsQtField(w) || IsQtSelfNamed(w))) NameQtPeer(*c);
        if (auto* win = vcl::As<vcl::TWinControl>(c)) NameQtFields(*win);
    }
}

// Whether the panel is a window's status line: aligned to the bottom of a form, with labels
// on it and nothing a user operates.
bool IsStatusLine(vcl::TControl& c) {
    auto* panel = vcl::As<Te3CustomPanel>(&c);
    if (!panel || panel->Align() != vcl::alBottom || !vcl::As<vcl::TCustomForm>(panel->Parent()))
        return false;
    bool labels = false;
    for (vcl::TControl* k : panel->ControlList()) {
        if (!IsLabel(k)) return false;
        labels = true;
    }
    return labels;
}

// A form is an alert (a message box), a dialog (with a dialog's border, or modal) or a window.
// The program's main window, which carries the menu bar, is a window though its loop is modal.
QAccessible::Role FormRole(vcl::TCustomForm& f) {
    if (vcl::As<TMessageForm>(&f)) return QAccessible::AlertMessage;
    const bool dialog = f.BorderStyle() == 3 /* bsDialog */ || (f.Modal() && !f.Menu());
    return dialog ? QAccessible::Dialog : QAccessible::Window;
}

QString ShownText(vcl::TControl& c);

// Whether the panel is a block of text on a dialog (the About window's name, version and
// contacts): it holds labels only, two or more of them showing text. It reads as one text, line
// by line: a screen reader reads a dialog's loose labels as it opens only from three words up,
// and would leave out a version, a city or a caption and its value.
bool IsTextBlock(vcl::TControl& c) {
    auto* panel = vcl::As<Te3CustomPanel>(&c);
    if (!panel || IsStatusLine(c)) return false;
    vcl::TControl* root = &c;
    while (root->Parent()) root = root->Parent();
    auto* form = vcl::As<vcl::TCustomForm>(root);
    if (!form || FormRole(*form) != QAccessible::Dialog) return false;
    int showing = 0;
    for (vcl::TControl* k : panel->ControlList()) {
        if (!IsLabel(k)) return false;
        if (k->Visible() && !ShownText(*k).isEmpty()) ++showing;
    }
    return showing >= 2;
}

// The text of a block: its showing labels in reading order, a line each; labels that stand on
// one line (a caption and its value) are one line, left to right.
QString TextBlockText(vcl::TWinControl& panel) {
    struct TPart {
        int Top, Middle, Left;
        QString Text;
    };
    std::vector<TPart> parts;
    for (vcl::TControl* k : panel.ControlList()) {
        if (!k->Visible()) continue;
        QString text = ShownText(*k).simplified();
        if (!text.isEmpty()) parts.push_back({k->Top(), k->Top() + k->Height() / 2, k->Left(), text});
    }
    std::stable_sort(parts.begin(), parts.end(), [](const TPart& a, const TPart& b) {
        return a.Top != b.Top ? a.Top < b.Top : a.Left < b.Left;
    });
    QStringList lines;
    std::vector<TPart> line;
    auto flush = [&] {
        std::stable_sort(line.begin(), line.end(),
                         [](const TPart& a, const TPart& b) { return a.Left < b.Left; });
        QStringList texts;
        for (const TPart& p : line) texts << p.Text;
        if (!texts.isEmpty()) lines << texts.join(QLatin1Char(' '));
        line.clear();
    };
    for (const TPart& p : parts) {
        // On the line of its first label when it starts above that label's middle.
        if (!line.empty() && p.Top >= line.front().Middle) flush();
        line.push_back(p);
    }
    flush();
    return lines.join(QLatin1Char('\n'));
}

Te3CustomNavigationBar* NavBarOf(const Te3GlyphButton* b) {
    return b ? vcl::As<Te3CustomNavigationBar>(b->Parent()) : nullptr;
}

// The group a main button of a navigation bar opens, or -1.
int PageOfButton(const Te3GlyphButton* b) {
    Te3CustomNavigationBar* bar = NavBarOf(b);
    if (!bar) return -1;
    for (int i = 0; i < bar->GroupCount(); ++i)
        if (bar->GetItem(i)->MainButton() == b) return i;
    return -1;
}

// The role of the interface the library makes for a control's peer; NoRole where the peer
// keeps Qt's own interface.
QAccessible::Role OwnRole(QWidget* w, vcl::TControl* c) {
    if (vcl::As<Te3CustomDLDrawGrid>(c)) return QAccessible::Table;
    if (auto* b = vcl::As<Te3GlyphButton>(c))
        return PageOfButton(b) >= 0 ? QAccessible::PageTab : QAccessible::Button;
    if (vcl::As<Te3CustomNavigationBar>(c)) return QAccessible::PageTabList;
    if (vcl::As<Te3CustomRadioButton>(c)) return QAccessible::RadioButton;
    if (vcl::As<Te3CustomLabel>(c) || vcl::As<TRxLabel2>(c)) return QAccessible::StaticText;
    if (vcl::As<Te3CustomGauge>(c)) return QAccessible::ProgressBar;
    if (auto* f = vcl::As<vcl::TCustomForm>(c)) return f->PeerIfAny() == w ? FormRole(*f) : QAccessible::NoRole;
    if (vcl::As<Te3CustomPanel>(c))
        return IsStatusLine(*c)  ? QAccessible::StatusBar
               : IsTextBlock(*c) ? QAccessible::StaticText
                                 : QAccessible::Pane;
    if (vcl::As<Te3CustomImage>(c)) return QAccessible::Graphic;
    if (vcl::As<Te3CustomBevel>(c)) return QAccessible::Separator;
    if (vcl::As<TDotRxSplitter>(c)) return QAccessible::Splitter;
    if (IsQtField(w) || IsQtSelfNamed(w) || qobject_cast<QAbstractScrollArea*>(w) ||
        qobject_cast<QGroupBox*>(w))
        return QAccessible::NoRole;
    return QAccessible::Pane;
}

// The interface a control's peer gets from the library, or nullptr for Qt's own.
QAccessibleInterface* MakeInterface(QWidget* w, vcl::TControl* c) {
    const QAccessible::Role role = OwnRole(w, c);
    if (vcl::As<Te3CustomPanel>(c) && role != QAccessible::NoRole) return new TAccPanel(w);
    switch (role) {
        case QAccessible::NoRole:
            if (IsQtField(w) || IsQtSelfNamed(w)) NameQtPeer(*c);
            return nullptr;
        case QAccessible::RadioButton:
            return new TAccRadio(w);
        case QAccessible::Table:
            return new TAccGrid(w);
        case QAccessible::PageTab:
        case QAccessible::Button:
            return new TAccButton(w, role);
        case QAccessible::PageTabList:
            return new TAccPageBar(w);
        case QAccessible::StaticText:
            return new TAccLabel(w);
        case QAccessible::ProgressBar:
            return new TAccGauge(w);
        case QAccessible::AlertMessage:
        case QAccessible::Dialog:
        case QAccessible::Window:
            return new TAccForm(w, role);
        default:
            return new TAccControl(w, role);
    }
}

// Whether `iface` is what the factory makes for the control now (an interface made before the
// peer met its control is replaced).
bool IsCurrentInterface(QAccessibleInterface* iface, QWidget* w, vcl::TControl* c) {
    auto* ours = dynamic_cast<TAccControl*>(iface);
    const QAccessible::Role role = OwnRole(w, c);
    if (role == QAccessible::StaticText && dynamic_cast<TAccLabel*>(ours)) return true;
    return role == QAccessible::NoRole ? ours == nullptr : ours && ours->role() == role;
}

void AnnounceText(QWidget* w, const QString& text, bool sayAgain = false) {
    const QString said = text.simplified();
    if (!w || said.isEmpty() || !QAccessible::isActive()) return;
    QWidget* window = w->window();
    if (!window || !window->isVisible()) return;
    // A text the window said last is not said again at once (a dialog that shows the title of
    // its job's box, which then gets that title again); a window shown anew starts afresh.
    if (!sayAgain && window->property(kLastSaidProperty).toString() == said) return;
    window->setProperty(kLastSaidProperty, said);
    // The notification comes from the control that changed (for a window, from the control
    // that has its focus): a screen reader reads it where the user is, without the window's
    // name before it.
    QWidget* host = w;
    if (host == window)
        if (QWidget* f = window->focusWidget(); f && f != window && f->isVisible() &&
                                                 window->isAncestorOf(f))
            host = f;
    if (!host->isVisible()) host = window;
    const int next = host->property(kNextAnnouncementProperty).toInt();
    host->setProperty(kNextAnnouncementProperty, (next + 1) % kAnnouncementWidgets);
    const QString name = QStringLiteral("e3Announcement%1").arg(next);
    auto* speaker = host->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    if (!speaker) {
        // Takes no room, no pointer and no focus: only its accessible interface is read.
        speaker = new QWidget(host);
        speaker->setObjectName(name);
        speaker->setProperty(kAnnouncementProperty, true);
        speaker->setAttribute(Qt::WA_TransparentForMouseEvents);
        speaker->setFocusPolicy(Qt::NoFocus);
        speaker->setGeometry(0, 0, 0, 0);
    }
    // Hidden, renamed and shown again: the screen reader hears the name change and the
    // notification showing, and reads it out. Once the events have gone out it is hidden
    // again: the news is told once, and a page or window shown again later does not show its
    // old announcements with it (the screen reader would read each of them as new).
    speaker->hide();
    speaker->setAccessibleName(said);
    speaker->show();
    QMetaObject::invokeMethod(
        speaker, [speaker] { speaker->hide(); }, Qt::QueuedConnection);
}

// What a label or a box shows as its text.
QString ShownText(vcl::TControl& c) {
    if (auto* label = vcl::As<Te3CustomLabel>(&c))
        return StripAccel(label->DisplayText().empty() ? label->Caption() : label->DisplayText());
    return StripAccel(c.Caption());
}

// A dialog (the log window of a backup, the progress dialog of an export) tells what its job
// is doing in its labels and in the titles of its boxes: a new text there, while the dialog
// shows, is announced, as a live region of a web page is. What the dialog opens with and other
// windows' labels are read when the user comes to them.
void AnnounceChangedText(vcl::TControl& c) {
    if (!vcl::As<Te3CustomLabel>(&c) && !vcl::As<Te3CustomGroupBox>(&c)) return;
    QWidget* w = c.PeerIfAny();
    if (!w) return;
    const QString text = ShownText(c);
    const QVariant before = w->property(kSpokenTextProperty);
    w->setProperty(kSpokenTextProperty, text);
    if (before.isValid() && before.toString() == text) return;
    if (!w->isVisible()) return;
    auto* form = vcl::As<vcl::TCustomForm>(vcl::ControlOfWidget(w->window()));
    if (!form || form->Opening() || FormRole(*form) != QAccessible::Dialog) return;
    AnnounceText(w, text);
}

// A gauge is named by the box or label around it, else by its window.
QString GaugeName(Te3CustomGauge& g) {
    QString name = Q(AccessibleName(g));
    for (vcl::TWinControl* p = g.Parent(); p && name.isEmpty(); p = p->Parent())
        name = StripAccel(p->Caption());
    return name;
}

// The first showing gauge on a window, or nullptr.
Te3CustomGauge* ShowingGauge(vcl::TWinControl& parent) {
    for (vcl::TControl* c : parent.ControlList()) {
        if (!c->Visible()) continue;
        if (auto* g = vcl::As<Te3CustomGauge>(c)) return g;
        if (auto* win = vcl::As<vcl::TWinControl>(c))
            if (Te3CustomGauge* g = ShowingGauge(*win)) return g;
    }
    return nullptr;
}

// What the controls tell the assistive technology (vcl::NotifyAccessible).
void Notify(vcl::TControl* c, int what) {
    QWidget* w = c ? c->PeerIfAny() : nullptr;
    if (!w || !QAccessible::isActive()) return;
    const auto ev = static_cast<QAccessible::Event>(what);
    switch (ev) {
        case QAccessible::ObjectCreated: {
            // The peer met its control: an interface made for it before then is made again.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            if (iface && !IsCurrentInterface(iface, w, c)) {
                QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
                QAccessible::queryAccessibleInterface(w);
            }
            if (IsQtField(w) || IsQtSelfNamed(w)) NameQtPeer(*c);
            return;
        }
        case QAccessible::NameChanged:
        case QAccessible::DescriptionChanged: {
            if (ev == QAccessible::NameChanged) AnnounceChangedText(*c);
            if (auto* label = vcl::As<Te3CustomLabel>(c)) {
                // A label names its focus control or the field beside it: they are renamed.
                if (auto* focus = vcl::As<vcl::TControl>(label->FocusControl()))
                    Notify(focus, QAccessible::NameChanged);
                if (vcl::TWinControl* parent = c->Parent())
                    for (vcl::TControl* k : parent->ControlList())
                        if (k != c && NamedByLabel(*k) && NamingLabel(*k) == c)
                            Notify(k, QAccessible::NameChanged);
            }
            if (IsQtField(w) || (IsQtSelfNamed(w) && !dynamic_cast<TAccControl*>(
                                                          QAccessible::queryAccessibleInterface(w)))) {
                NameQtPeer(*c);  // Qt sends the change itself
                return;
            }
            QAccessibleEvent e(w, ev);
            QAccessible::updateAccessibility(&e);
            return;
        }
        case QAccessible::TableModelChanged: {
            if (auto* grid = dynamic_cast<TAccGrid*>(QAccessible::queryAccessibleInterface(w)))
                grid->Reset();
            // A grid set up column by column and row by row (a page that arrives) tells the
            // screen reader once that its table changed, when the event loop turns.
            if (w->property(kModelChangePendingProperty).toBool()) return;
            w->setProperty(kModelChangePendingProperty, true);
            QMetaObject::invokeMethod(
                w,
                [w] {
                    w->setProperty(kModelChangePendingProperty, false);
                    if (auto* grid =
                            dynamic_cast<TAccGrid*>(QAccessible::queryAccessibleInterface(w)))
                        grid->Reset();
                    QAccessibleTableModelChangeEvent e(w,
                                                       QAccessibleTableModelChangeEvent::ModelReset);
                    QAccessible::updateAccessibility(&e);
                },
                Qt::QueuedConnection);
            return;
        }
        case QAccessible::ValueChanged: {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            QAccessibleValueInterface* v = iface ? iface->valueInterface() : nullptr;
            if (!v) return;
            QAccessibleValueChangeEvent e(w, v->currentValue());
            QAccessible::updateAccessibility(&e);
            return;
        }
        case QAccessible::StateChanged: {
            // A grid shows new values: a tick of the current row that changed is told.
            if (auto* grid = dynamic_cast<TAccGrid*>(QAccessible::queryAccessibleInterface(w))) {
                grid->CheckStatesChanged();
                grid->RowValuesChanged(true);
                return;
            }
            QAccessible::State changed;
            changed.checked = true;
            changed.pressed = true;
            changed.selected = true;
            changed.disabled = true;
            QAccessibleStateChangeEvent e(w, changed);
            QAccessible::updateAccessibility(&e);
            return;
        }
        case QAccessible::Selection: {
            // A page bar turned to another page: its tab is the focus while the bar has it,
            // and the selected tab; the bar takes the new page's name.
            auto* bar = dynamic_cast<TAccPageBar*>(QAccessible::queryAccessibleInterface(w));
            QAccessibleInterface* tab = bar ? bar->CurrentTab() : nullptr;
            if (!tab) return;
            QAccessibleEvent name(w, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&name);
            if (auto* b = vcl::As<Te3CustomNavigationBar>(c); b && b->HasKeyboardFocus()) {
                QAccessibleEvent e(tab, QAccessible::Focus);
                QAccessible::updateAccessibility(&e);
            }
            QAccessibleEvent e(tab, QAccessible::Selection);
            QAccessible::updateAccessibility(&e);
            return;
        }
        case QAccessible::Focus: {
            // The current cell of a grid moved: the cell is the focus while the grid has it.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(w);
            if (auto* grid = dynamic_cast<TAccGrid*>(iface)) {
                grid->CheckStatesChanged();
                grid->RowValuesChanged(false);
                if (!w->hasFocus()) return;
                if (QAccessibleInterface* cell = grid->focusChild()) {
                    QAccessibleEvent e(cell, QAccessible::Focus);
                    QAccessible::updateAccessibility(&e);
                    QAccessibleEvent s(cell, QAccessible::Selection);
                    QAccessible::updateAccessibility(&s);
                }
                return;
            }
            // A page bar that took the focus: the focus is on the current page's tab.
            if (auto* bar = dynamic_cast<TAccPageBar*>(iface)) {
                if (QAccessibleInterface* tab = bar->focusChild()) {
                    QAccessibleEvent e(tab, QAccessible::Focus);
                    QAccessible::updateAccessibility(&e);
                }
                return;
            }
            QAccessibleEvent e(w, ev);
            QAccessible::updateAccessibility(&e);
            return;
        }
        case QAccessible::Alert: {
            // A grid's key that could not move (Down on the last row, Up on the only one):
            // the row the user is on is said again, as a list says its item.
            auto* grid = dynamic_cast<TAccGrid*>(QAccessible::queryAccessibleInterface(w));
            Te3CustomDLDrawGrid* g = grid ? grid->Grid() : nullptr;
            if (g && w->hasFocus() && grid->rowCount() > 0)
                AnnounceText(w, grid->RowText(g->Row() - g->FixedRows()), true);
            return;
        }
        default: {
            QAccessibleEvent e(w, ev);
            QAccessible::updateAccessibility(&e);
            return;
        }
    }
}

// Names the Qt fields of a window when it is shown (the labels stand where they will be read);
// a dialog that shows a gauge says what its job does (the gauge's name: the title of its box);
// a notice marked to speak is read out.
class TShowWatch : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Hide && o->isWidgetType()) {
            if (static_cast<QWidget*>(o)->isWindow()) o->setProperty(kLastSaidProperty, QVariant());
            // A grid that hides (its page turned away) keeps nothing of its rows: what it
            // shows when it comes back is no change.
            if (QAccessible::isActive() && vcl::As<Te3CustomDLDrawGrid>(vcl::ControlOfWidget(o)))
                if (auto* grid = dynamic_cast<TAccGrid*>(QAccessible::queryAccessibleInterface(o)))
                    grid->Forget();
        }
        if (e->type() != QEvent::Show || !o->isWidgetType() || !QAccessible::isActive())
            return false;
        auto* w = static_cast<QWidget*>(o);
        if (o->property(kAlertProperty).toBool()) {
            if (auto* label = qobject_cast<QLabel*>(w)) AnnounceText(w, label->text());
            return false;
        }
        vcl::TControl* c = vcl::ControlOfWidget(o);
        if (!c) return false;
        if (w->isWindow()) {
            if (auto* form = vcl::As<vcl::TCustomForm>(c)) {
                vcl::Guarded([form] { NameQtFields(*form); });
                if (FormRole(*form) == QAccessible::Dialog)
                    // Queued: the window is visible once its show has run.
                    QMetaObject::invokeMethod(
                        w,
                        [window = QPointer<QWidget>(w)] {
                            auto* f = window ? vcl::As<vcl::TCustomForm>(
                                                   vcl::ControlOfWidget(window.data()))
                                             : nullptr;
                            if (!f) return;
                            vcl::Guarded([&] {
                                if (Te3CustomGauge* g = ShowingGauge(*f))
                                    AnnounceText(window, GaugeName(*g));
                            });
                        },
                        Qt::QueuedConnection);
            }
        } else if (IsQtField(w) || IsQtSelfNamed(w)) {
            // A field shown on a page made after its window: its labels stand in place now.
            vcl::Guarded([c] { NameQtPeer(*c); });
        }
        return false;
    }
};

}  // namespace

// ---- names ---------------------------------------------------------------------------------

namespace {

Te3CustomNavigationBar* FindPageBar(vcl::TWinControl& parent) {
    for (vcl::TControl* c : parent.ControlList()) {
        if (auto* bar = vcl::As<Te3CustomNavigationBar>(c)) return bar;
        if (auto* win = vcl::As<vcl::TWinControl>(c))
            if (Te3CustomNavigationBar* bar = FindPageBar(*win)) return bar;
    }
    return nullptr;
}

// On a window with a page bar, the name of the page that shows (its page tab's caption): the
// page a control of the window's pages lies on. Empty elsewhere.
QString PageName(const vcl::TControl& c) {
    vcl::TControl* root = const_cast<vcl::TControl*>(&c);
    while (root->Parent()) root = root->Parent();
    auto* window = vcl::As<vcl::TCustomForm>(root);
    Te3CustomNavigationBar* bar = window ? FindPageBar(*window) : nullptr;
    if (!bar) return QString();
    for (const vcl::TControl* k = &c; k; k = k->Parent())
        if (k == bar || IsStatusLine(*const_cast<vcl::TControl*>(k))) return QString();
    const int page = bar->CurrentGroup();
    if (page < 0 || page >= bar->GroupCount() || !bar->GetItem(page)->MainButton())
        return QString();
    return StripAccel(bar->GetItem(page)->MainButton()->Caption());
}

}  // namespace

std::string ImageMeaning(const std::string& imageName) {
    QString n = Q(imageName).trimmed();
    n = n.mid(std::max(n.lastIndexOf(QLatin1Char('/')), n.lastIndexOf(QLatin1Char('\\'))) + 1);
    if (const int dot = n.lastIndexOf(QLatin1Char('.')); dot > 0) n.truncate(dot);
    for (const char* size : {"Small", "Large"})
        if (n.size() > 5 && n.endsWith(QLatin1String(size)) && n.at(n.size() - 6).isLower())
            n.chop(5);
    QString out;
    for (int i = 0; i < n.size(); ++i) {
        const QChar ch = n.at(i);
        if (ch == QLatin1Char('_') || ch == QLatin1Char('-')) {
            out += QLatin1Char(' ');
            continue;
        }
        if (ch.isUpper() && i > 0 && n.at(i - 1).isLower()) out += QLatin1Char(' ');
        out += out.isEmpty() ? ch.toUpper() : (i > 0 && ch.isUpper() ? ch.toLower() : ch);
    }
    return out.simplified().toStdString();
}

std::string TickName(bool checked) {
    return checked ? Word("e3Accessible.Tick.Checked", "checked")
                   : Word("e3Accessible.Tick.Unchecked", "not checked");
}

std::string PictureName(const std::string& imageName) {
    const std::string meaning = ImageMeaning(imageName);
    if (meaning.empty()) return meaning;
    QString key = Q(meaning);
    key.replace(QLatin1Char(' '), QLatin1Char('_'));
    return Word("e3Accessible.Picture." + key.toStdString(), meaning);
}

vcl::TControl* NamingLabel(const vcl::TControl& field) {
    if (vcl::TControl* buddy = BuddyLabel(field)) return buddy;
    if (vcl::TControl* beside = LabelBeside(field)) return beside;
    return HeadingLabel(field);
}

std::string AccessibleName(const vcl::TControl& c) {
    QString name;
    if (auto* label = vcl::As<Te3CustomLabel>(const_cast<vcl::TControl*>(&c))) {
        name = StripAccel(label->Caption());
    } else if (NamedByLabel(c)) {
        if (vcl::TControl* label = NamingLabel(c)) {
            name = StripAccel(label->Caption());
            if (name.endsWith(QLatin1Char(':'))) name.chop(1);
        }
        if (name.isEmpty())
            for (vcl::TWinControl* p = c.Parent(); p && name.isEmpty(); p = p->Parent()) {
                if (vcl::As<Te3CustomGroupBox>(p)) name = StripAccel(p->Caption());
                if (vcl::As<vcl::TCustomForm>(p)) break;
            }
        // A field, list or grid without a label of its own is named by its hint, else by the
        // page that shows it, else by the frame or window it lies on.
        if (name.isEmpty()) name = ShortHint(c.Hint());
        if (name.isEmpty()) name = PageName(c);
        for (vcl::TWinControl* p = c.Parent(); p && name.isEmpty(); p = p->Parent())
            name = StripAccel(p->Caption());
    } else {
        name = StripAccel(c.Caption());
    }
    if (name.isEmpty()) name = ShortHint(c.Hint());
    return name.trimmed().toStdString();
}

// ---- TAccControl ---------------------------------------------------------------------------

TAccControl::TAccControl(QWidget* w, QAccessible::Role role) : QAccessibleWidget(w, role) {}

vcl::TControl* TAccControl::Control() const {
    return vcl::ControlOfWidget(object());
}

QString TAccControl::text(QAccessible::Text t) const {
    vcl::TControl* c = Control();
    if (!c) return QAccessibleWidget::text(t);
    switch (t) {
        case QAccessible::Name:
            return Q(AccessibleName(*c));
        case QAccessible::Description: {
            const QString d = LongHint(c->Hint());
            return d == Q(AccessibleName(*c)) ? QString() : d;
        }
        case QAccessible::Help:
            return QString();
        default:
            return QAccessibleWidget::text(t);
    }
}

QAccessible::State TAccControl::state() const {
    QAccessible::State s = QAccessibleWidget::state();
    if (vcl::TControl* c = Control(); c && !c->Enabled()) {
        s.disabled = true;
        s.focusable = false;
    }
    return s;
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> TAccControl::relations(
    QAccessible::Relation match) const {
    auto rels = QAccessibleWidget::relations(match);
    vcl::TControl* c = Control();
    if (c && NamedByLabel(*c) && (match & QAccessible::Labelled))
        if (vcl::TControl* label = NamingLabel(*c); label && label->PeerIfAny())
            if (QAccessibleInterface* li = QAccessible::queryAccessibleInterface(label->Peer()))
                rels.append({li, QAccessible::Labelled});
    return rels;
}

// ---- TAccButton ----------------------------------------------------------------------------

Te3GlyphButton* TAccButton::Button() const {
    return vcl::As<Te3GlyphButton>(Control());
}

QAccessible::Role TAccButton::role() const {
    return PageOfButton(Button()) >= 0 ? QAccessible::PageTab : QAccessible::Button;
}

QAccessible::State TAccButton::state() const {
    QAccessible::State s = TAccControl::state();
    Te3GlyphButton* b = Button();
    if (!b) return s;
    if (role() == QAccessible::PageTab) {
        s.selectable = true;
        Te3CustomNavigationBar* bar = NavBarOf(b);
        s.selected = bar && bar->CurrentGroup() == PageOfButton(b);
        // The current page's tab holds the focus while the bar has it, as in a tab bar.
        s.focusable = true;
        s.focused = s.selected && bar->HasKeyboardFocus();
    } else if (b->GroupIndex() != 0) {
        s.checkable = true;
        s.checked = b->Down();
    }
    s.pressed = b->State() == gbsDown;
    if (b->DropDownMenu()) s.hasPopup = true;
    return s;
}

QStringList TAccButton::actionNames() const {
    Te3GlyphButton* b = Button();
    if (!b || !b->Enabled()) return {};
    QStringList names{pressAction()};
    if (b->GroupIndex() != 0 && b->AllowAllUp() && role() != QAccessible::PageTab)
        names = {toggleAction()};
    if (b->DropDownMenu()) names << showMenuAction();
    return names;
}

void TAccButton::doAction(const QString& action) {
    if (!actionNames().contains(action)) return;
    // Run from the event loop, as a click is: a command that opens a modal window must not hold
    // the assistive technology's call open.
    QPointer<QWidget> w = widget();
    QMetaObject::invokeMethod(
        w,
        [w, action] {
            if (!w) return;
            auto* b = vcl::As<Te3GlyphButton>(vcl::ControlOfWidget(w));
            if (!b || !b->Enabled() || !b->Visible()) return;
            vcl::Guarded([&] {
                if (action == QAccessibleActionInterface::showMenuAction()) {
                    int x = 0, y = 0;
                    b->DropDownPoint(x, y);
                    b->PressAt(vcl::mbLeft, {}, x, y, false);
                    return;
                }
                if (b->GroupIndex() != 0) b->SetDown(!(b->Down() && b->AllowAllUp()));
                if (auto* sb = vcl::As<Te3CustomSpeedButton>(b))
                    sb->ClickCommand();
                else
                    b->Click();
            });
        },
        Qt::QueuedConnection);
}

QStringList TAccButton::keyBindingsForAction(const QString&) const {
    return {};
}

// ---- TAccPageBar ---------------------------------------------------------------------------

QList<QWidget*> TAccPageBar::Children() const {
    QList<QWidget*> out;
    auto* bar = vcl::As<Te3CustomNavigationBar>(Control());
    if (!bar) return out;
    QList<QWidget*> tabs, separators;
    for (int i = 0; i < bar->GroupCount(); ++i) {
        TOutLookItem* g = bar->GetItem(i);
        if (QWidget* w = g->MainButton() ? g->MainButton()->PeerIfAny() : nullptr) tabs << w;
        if (QWidget* w = g->Separator ? g->Separator->PeerIfAny() : nullptr) separators << w;
    }
    out = tabs;
    // Then what else it holds, in the order of its widgets; the separators between the tabs
    // and the frame drawn around the focused tab are no objects of their own.
    for (QObject* o : widget()->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w || w->isWindow() || tabs.contains(w) || separators.contains(w) ||
            !vcl::ControlOfWidget(w))
            continue;
        out << w;
    }
    return out;
}

QString TAccPageBar::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        if (QAccessibleInterface* tab = CurrentTab()) return tab->text(QAccessible::Name);
    return TAccControl::text(t);
}

int TAccPageBar::childCount() const {
    return static_cast<int>(Children().size());
}

QAccessibleInterface* TAccPageBar::child(int index) const {
    const QList<QWidget*> kids = Children();
    if (index < 0 || index >= kids.size()) return nullptr;
    return QAccessible::queryAccessibleInterface(kids.at(index));
}

int TAccPageBar::indexOfChild(const QAccessibleInterface* child) const {
    if (!child || !child->object()) return -1;
    return static_cast<int>(Children().indexOf(qobject_cast<QWidget*>(child->object())));
}

QAccessibleInterface* TAccPageBar::CurrentTab() const {
    auto* bar = vcl::As<Te3CustomNavigationBar>(Control());
    if (!bar) return nullptr;
    const int page = bar->CurrentGroup();
    if (page < 0 || page >= bar->GroupCount()) return nullptr;
    Te3ColorSpeedButton* b = bar->GetItem(page)->MainButton();
    QWidget* w = b ? b->PeerIfAny() : nullptr;
    return w ? QAccessible::queryAccessibleInterface(w) : nullptr;
}

QAccessibleInterface* TAccPageBar::focusChild() const {
    auto* bar = vcl::As<Te3CustomNavigationBar>(Control());
    return bar && bar->HasKeyboardFocus() ? CurrentTab() : nullptr;
}

// ---- TAccRadio ----------------------------------------------------------------------------

QAccessible::State TAccRadio::state() const {
    QAccessible::State s = TAccControl::state();
    s.checkable = true;
    if (auto* r = vcl::As<Te3CustomRadioButton>(Control())) s.checked = r->Checked();
    return s;
}

QStringList TAccRadio::actionNames() const {
    vcl::TControl* c = Control();
    return c && c->Enabled() ? QStringList{pressAction()} : QStringList{};
}

void TAccRadio::doAction(const QString& action) {
    if (!actionNames().contains(action)) return;
    // As a click on the button: the control follows its widget.
    QPointer<QAbstractButton> b = qobject_cast<QAbstractButton*>(widget());
    QMetaObject::invokeMethod(
        b, [b] { if (b) b->click(); }, Qt::QueuedConnection);
}

// ---- TAccLabel -----------------------------------------------------------------------------

// A label that a dialog shows empty as it opens is where the dialog tells what its job does (the
// log window's "Database is being restored..."): its new texts are announced as they come
// (AnnounceChangedText), so it reads as a status line, which a screen reader does not read again
// with the dialog's other labels when the dialog has the focus back (after a question). Which
// it is, is decided once, the first time it is asked with its window showing.
QAccessible::Role TAccLabel::role() const {
    QWidget* w = widget();
    const QVariant decided = w->property(kJobTextProperty);
    if (decided.isValid())
        return decided.toBool() ? QAccessible::StatusBar : QAccessible::StaticText;
    vcl::TControl* c = Control();
    if (!c || !w->isVisible()) return QAccessible::StaticText;
    auto* form = vcl::As<vcl::TCustomForm>(vcl::ControlOfWidget(w->window()));
    if (!form) return QAccessible::StaticText;
    auto* label = vcl::As<Te3CustomLabel>(c);
    const bool jobText = FormRole(*form) == QAccessible::Dialog && label &&
                         !label->FocusControl() && ShownText(*c).isEmpty();
    w->setProperty(kJobTextProperty, jobText);
    return jobText ? QAccessible::StatusBar : QAccessible::StaticText;
}

QString TAccLabel::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        if (auto* label = vcl::As<Te3CustomLabel>(Control()))
            return StripAccel(label->DisplayText().empty() ? label->Caption()
                                                           : label->DisplayText());
    return TAccControl::text(t);
}

QList<QPair<QAccessibleInterface*, QAccessible::Relation>> TAccLabel::relations(
    QAccessible::Relation match) const {
    auto rels = QAccessibleWidget::relations(match);
    auto* label = vcl::As<Te3CustomLabel>(Control());
    if (!label || !(match & QAccessible::Label)) return rels;
    if (auto* focus = vcl::As<vcl::TControl>(label->FocusControl()); focus && focus->PeerIfAny())
        if (QAccessibleInterface* fi = QAccessible::queryAccessibleInterface(focus->Peer()))
            rels.append({fi, QAccessible::Label});
    return rels;
}

// ---- TAccForm ------------------------------------------------------------------------------

QString TAccForm::text(QAccessible::Text t) const {
    vcl::TControl* c = Control();
    if (!c) return TAccControl::text(t);
    if (t == QAccessible::Name) {
        const QString caption = StripAccel(c->Caption());
        return caption.isEmpty() ? widget()->windowTitle() : caption;
    }
    // A message box is named by its title; its text is its label, read once as the label of
    // an alert is (not again as the box's description).
    return TAccControl::text(t);
}

// ---- TAccGauge -----------------------------------------------------------------------------

void* TAccGauge::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return TAccControl::interface_cast(t);
}

QString TAccGauge::text(QAccessible::Text t) const {
    auto* g = vcl::As<Te3CustomGauge>(Control());
    if (g && t == QAccessible::Value) {
        const int range = g->MaxValue() - g->MinValue();
        const int pct = range > 0 ? (g->Progress() - g->MinValue()) * 100 / range : 0;
        return QString::number(pct) + QLatin1Char('%');
    }
    if (g && t == QAccessible::Name) return GaugeName(*g);
    return TAccControl::text(t);
}

QVariant TAccGauge::currentValue() const {
    auto* g = vcl::As<Te3CustomGauge>(Control());
    return g ? g->Progress() : 0;
}

QVariant TAccGauge::maximumValue() const {
    auto* g = vcl::As<Te3CustomGauge>(Control());
    return g ? g->MaxValue() : 0;
}

QVariant TAccGauge::minimumValue() const {
    auto* g = vcl::As<Te3CustomGauge>(Control());
    return g ? g->MinValue() : 0;
}

// ---- TAccForm, TAccPanel: roles that follow the control ------------------------------------

QAccessible::Role TAccForm::role() const {
    auto* f = vcl::As<vcl::TCustomForm>(Control());
    return f ? FormRole(*f) : TAccControl::role();
}

QAccessible::Role TAccPanel::role() const {
    vcl::TControl* c = Control();
    if (!c) return QAccessible::Pane;
    return IsStatusLine(*c) ? QAccessible::StatusBar
           : IsTextBlock(*c) ? QAccessible::StaticText
                             : QAccessible::Pane;
}

bool TAccPanel::TextBlock() const {
    vcl::TControl* c = Control();
    return c && IsTextBlock(*c);
}

int TAccPanel::childCount() const {
    return TextBlock() ? 0 : TAccControl::childCount();
}

QAccessibleInterface* TAccPanel::child(int index) const {
    return TextBlock() ? nullptr : TAccControl::child(index);
}

int TAccPanel::indexOfChild(const QAccessibleInterface* child) const {
    return TextBlock() ? -1 : TAccControl::indexOfChild(child);
}

QAccessibleInterface* TAccPanel::childAt(int x, int y) const {
    return TextBlock() ? nullptr : TAccControl::childAt(x, y);
}

QString TAccPanel::text(QAccessible::Text t) const {
    auto* panel = vcl::As<vcl::TWinControl>(Control());
    if (panel && t == QAccessible::Name && TextBlock()) return TextBlockText(*panel);
    if (!panel || t != QAccessible::Name || role() != QAccessible::StatusBar)
        return TAccControl::text(t);
    QStringList parts;
    for (vcl::TControl* k : panel->ControlList()) {
        if (!k->Visible()) continue;
        const QString s = StripAccel(k->Caption());
        if (!s.isEmpty()) parts << s;
    }
    return parts.join(QLatin1Char(' '));
}

// ---- TAccGrid ------------------------------------------------------------------------------

TAccGrid::~TAccGrid() {
    Reset();
}

Te3CustomDLDrawGrid* TAccGrid::Grid() const {
    return vcl::As<Te3CustomDLDrawGrid>(Control());
}

void* TAccGrid::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
    return TAccControl::interface_cast(t);
}

// Every column the grid shows is a table column, the fixed ones at its left included, but for a
// column of pictures that has no title and no name in the session's words: a margin that shows
// nothing (the folders' lists keep two such beside their pictures).
bool TAccGrid::Exposed(int pos) const {
    Te3CustomDLDrawGrid* g = Grid();
    const int dc = g->ColumnMap(pos);
    TDLColumn* col = g->Column(dc);
    if ((col && !col->Visible()) || g->ColWidth(pos) <= 0) return false;
    if (!col || col->ColumnType() != csImage) return true;
    if (col->Title()->TitleType() == csImage || !vcl::Trim(col->Title()->Caption()).empty())
        return true;
    return !HeaderName(dc).isEmpty();
}

int TAccGrid::DataColumn(int column) const {
    Te3CustomDLDrawGrid* g = Grid();
    if (!g || column < 0) return -1;
    int n = 0;
    for (int pos = 0; pos < g->ColCount(); ++pos) {
        if (!Exposed(pos)) continue;
        if (n++ == column) return g->ColumnMap(pos);
    }
    return -1;
}

int TAccGrid::GridRow(int row) const {
    Te3CustomDLDrawGrid* g = Grid();
    return g ? row + g->FixedRows() : row;
}

int TAccGrid::columnCount() const {
    Te3CustomDLDrawGrid* g = Grid();
    if (!g) return 0;
    int n = 0;
    for (int pos = 0; pos < g->ColCount(); ++pos)
        if (Exposed(pos)) ++n;
    return n;
}

int TAccGrid::rowCount() const {
    Te3CustomDLDrawGrid* g = Grid();
    if (!g) return 0;
    if (g->DataList() && g->DataList()->EmptyGrid()) return 0;
    return std::max(0, g->RowCount() - g->FixedRows());
}

QString TAccGrid::columnDescription(int column) const {
    return HeaderName(DataColumn(column));
}

QString TAccGrid::HeaderName(int dc) const {
    Te3CustomDLDrawGrid* g = Grid();
    TDLColumn* col = g && dc >= 0 ? g->Column(dc) : nullptr;
    if (!col) return QString();
    // A title that shows a picture is named by what the picture shows.
    if (col->Title()->TitleType() == csImage) return Q(PictureName(col->Title()->Caption()));
    QString title =
        col->Title()->TitleType() == csString ? StripAccel(col->Title()->Caption()) : QString();
    // A column the window gives no title (a picture of a state, a list without titles) is
    // named by the session's word for that column of that grid.
    if (title.trimmed().isEmpty() && !g->Name().empty())
        title = Q(Word("e3Accessible.Column." + g->Name() + "." + std::to_string(dc),
                       std::string()));
    return title.trimmed();
}

bool TAccGrid::CheckCell(int row, int column, bool& checked) const {
    Te3CustomDLDrawGrid* g = Grid();
    const int dc = DataColumn(column);
    TDLColumn* col = g && dc >= 0 ? g->Column(dc) : nullptr;
    if (!col || col->ColumnType() != csImage) return false;
    const QString image = CellText(row, column);
    checked = image.compare(QLatin1String(kCheckedImage), Qt::CaseInsensitive) == 0;
    return checked || image.compare(QLatin1String(kUncheckedImage), Qt::CaseInsensitive) == 0;
}

QString TAccGrid::RowText(int row) const {
    QStringList parts;
    Te3CustomDLDrawGrid* g = Grid();
    for (int c = 0; c < columnCount(); ++c) {
        const QString text = ShownText(row, c).simplified();
        if (text.isEmpty()) continue;
        // A value under a picture title (a count of errors) says what it counts.
        TDLColumn* col = g ? g->Column(DataColumn(c)) : nullptr;
        const bool pictureTitle = col && col->Title()->TitleType() == csImage &&
                                  col->ColumnType() != csImage;
        parts << (pictureTitle ? columnDescription(c) + QLatin1Char(' ') + text : text);
    }
    return parts.join(QStringLiteral(", "));
}

QString TAccGrid::CellText(int row, int column) const {
    Te3CustomDLDrawGrid* g = Grid();
    const int dc = DataColumn(column);
    if (!g || dc < 0 || row < 0 || row >= rowCount()) return QString();
    TCustomDGDataList* list = g->DataList();
    if (!list) return QString();
    const int gridRow = GridRow(row);
    if (!list->RowCached(row)) {
        // The grid fetches the rows it shows; rows out of view are read once they are fetched.
        const bool onScreen =
            gridRow >= g->TopRow() && gridRow < g->TopRow() + g->VisibleRowCount();
        if (!onScreen || !g->PeerIfAny() || !g->PeerIfAny()->isVisible()) return QString();
        list->EnsureRows(row, 1);
        if (g->DataList() != list || !list->RowCached(row)) return QString();
    }
    int start = 0;
    std::string cell, text, second;
    list->GetCellText(dc, row, start, cell);
    int span = 1, fc = -1, bc = -1;
    ParseDLCell(cell, text, span, fc, bc, second);
    return Q(text).trimmed();
}

bool TAccGrid::RowTick(int row, bool& checked) const {
    for (int c = 0; c < columnCount(); ++c)
        if (CheckCell(row, c, checked)) return true;
    return false;
}

bool TAccGrid::IsFocusCell(int row, int column) const {
    Te3CustomDLDrawGrid* g = Grid();
    return g && row >= 0 && GridRow(row) == g->Row() &&
           DataColumn(column) == g->ColumnMap(g->Col());
}

QString TAccGrid::ShownText(int row, int column) const {
    bool checked = false;
    if (CheckCell(row, column, checked)) return TickWord(checked);
    Te3CustomDLDrawGrid* g = Grid();
    const int dc = DataColumn(column);
    TDLColumn* col = g && dc >= 0 ? g->Column(dc) : nullptr;
    const QString text = CellText(row, column);
    if (col && col->ColumnType() == csImage)
        return text.isEmpty() ? QString() : Q(PictureName(text.toStdString()));
    return text;
}

QAccessibleInterface* TAccGrid::Cell(int row, int column) const {
    if (column < 0 || column >= columnCount() || row < -1 || row >= rowCount()) return nullptr;
    const quint64 key = (quint64(quint32(row + 1)) << 32) | quint32(column);
    if (auto it = FCells.constFind(key); it != FCells.constEnd())
        if (QAccessibleInterface* iface = QAccessible::accessibleInterface(*it)) return iface;
    auto* cell = new TAccGridCell(const_cast<TAccGrid*>(this), row, column);
    FCells.insert(key, QAccessible::registerAccessibleInterface(cell));
    return cell;
}

void TAccGrid::CheckStatesChanged() {
    Te3CustomDLDrawGrid* g = Grid();
    if (!g) return;
    const int row = g->Row() - g->FixedRows();
    if (row >= 0 && row < rowCount() && row == FTickRow &&
        (!g->DataList() || !g->DataList()->RowCached(row)))
        return;  // the row's values are on their way: what it showed is kept until they come
    QHash<int, bool> ticks;
    if (row >= 0 && row < rowCount() && g->DataList() && g->DataList()->RowCached(row))
        for (int c = 0; c < columnCount(); ++c)
            if (bool checked = false; CheckCell(row, c, checked)) ticks.insert(c, checked);
    bool told = false;
    if (row == FTickRow)
        for (auto it = ticks.constBegin(); it != ticks.constEnd(); ++it) {
            if (!FTicks.contains(it.key()) || FTicks.value(it.key()) == it.value()) continue;
            // Said in the session's words where the user is: a screen reader speaks a cell's
            // check state only when the bridge tells it that the cell is checkable, which this
            // Qt does not.
            if (QWidget* w = g->PeerIfAny(); !told && w && w->hasFocus()) {
                AnnounceText(w, TickWord(it.value()), true);
                told = true;
            }
            QAccessible::State changed;
            changed.checked = true;
            if (QAccessibleInterface* cell = Cell(row, it.key())) {
                QAccessibleStateChangeEvent e(cell, changed);
                QAccessible::updateAccessibility(&e);
            }
            // The cell that has the focus carries the row's tick too.
            if (QAccessibleInterface* focus = focusChild();
                focus && focus != Cell(row, it.key()) && g->PeerIfAny() &&
                g->PeerIfAny()->hasFocus()) {
                QAccessibleStateChangeEvent e(focus, changed);
                QAccessible::updateAccessibility(&e);
            }
        }
    FTickRow = row;
    FTicks = ticks;
}

TAccGrid::TRowSeen TAccGrid::CurrentRowSeen() const {
    TRowSeen seen;
    Te3CustomDLDrawGrid* g = Grid();
    QWidget* w = g ? g->PeerIfAny() : nullptr;
    if (!w || !w->isVisible()) return seen;
    seen.Valid = true;
    seen.Rows = rowCount();
    const int row = g->Row() - g->FixedRows();
    if (row < 0 || row >= seen.Rows || !g->DataList() || !g->DataList()->RowCached(row))
        return seen;
    seen.Row = row;
    seen.Key = RowKey(row);
    seen.Texts = RowTexts(row);
    for (int c = 0; c < columnCount(); ++c) {
        TDLColumn* col = g->Column(DataColumn(c));
        seen.Pictures << (col && col->ColumnType() == csImage ? CellText(row, c) : QString());
    }
    return seen;
}

QStringList TAccGrid::RowTexts(int row) const {
    QStringList texts;
    for (int c = 0; c < columnCount(); ++c) {
        // A tick's change is told as the tick's (CheckStatesChanged), not as the row's values.
        bool checked = false;
        texts << (CheckCell(row, c, checked) ? QString() : ShownText(row, c).simplified());
    }
    return texts;
}

QString TAccGrid::RowKey(int row) const {
    Te3CustomDLDrawGrid* g = Grid();
    for (int c = 0; g && c < columnCount(); ++c) {
        TDLColumn* col = g->Column(DataColumn(c));
        if (col && col->ColumnType() == csImage) continue;
        if (const QString t = CellText(row, c).simplified(); !t.isEmpty()) return t;
    }
    return QString();
}

void TAccGrid::RowValuesChanged(bool valuesToo) {
    const TRowSeen before = FSeen;
    const TRowSeen now = CurrentRowSeen();
    if (now.Valid && now.Row < 0 && now.Rows > 0 && now.Rows == before.Rows)
        return;  // the row's values are on their way: what it showed is kept until they come
    FSeen = now;
    if (!before.Valid || !now.Valid || before.Row < 0) return;
    Te3CustomDLDrawGrid* g = Grid();
    // The row the user was on is gone from a shorter list (a session ended, a lock removed):
    // that is said, with what the row showed.
    if (now.Rows < before.Rows && now.Texts != before.Texts) {
        for (int r = 0; r < now.Rows; ++r)
            if (g->DataList() && g->DataList()->RowCached(r) && RowTexts(r) == before.Texts)
                return;
        QStringList shown = before.Texts;
        // A list whose rows end in their state (a session's "Active") says a row gone in a word
        // of its own ("Ended"), without the state it no longer has.
        const QString gone = Q(Word("e3Accessible.RowRemoved." + g->Name(), std::string()));
        if (!gone.isEmpty()) {
            while (!shown.isEmpty() && shown.last().isEmpty()) shown.removeLast();
            if (shown.size() > 1) shown.removeLast();
        }
        shown.removeAll(QString());
        if (shown.isEmpty()) return;
        AnnounceText(g->PeerIfAny(),
                     (gone.isEmpty() ? Q(Word("e3Accessible.RowRemoved", "Removed")) : gone) +
                         QStringLiteral(": ") + shown.join(QStringLiteral(", ")));
        return;
    }
    // The row the user is on shows other values (a server started, stopped, deactivated):
    // the row's name and what changed in words; where no word changed, what its pictures
    // mean now; where neither did, its numbers and marks (a count that follows a state, or
    // its "?", is not said with it).
    if (!valuesToo || now.Row != before.Row || now.Key != before.Key ||
        now.Texts.size() != before.Texts.size())
        return;
    QStringList words, pictures, numbers;
    for (int c = 0; c < now.Texts.size(); ++c) {
        if (now.Texts[c] == before.Texts[c] || now.Texts[c].isEmpty()) continue;
        TDLColumn* col = g->Column(DataColumn(c));
        // A picture gone that says what was done where the new one would mislead (a server
        // no longer deactivated: "Activated", not the "Stopped" it shows now).
        if (c < before.Pictures.size() && !before.Pictures[c].isEmpty()) {
            QString key = Q(ImageMeaning(before.Pictures[c].toStdString()));
            key.replace(QLatin1Char(' '), QLatin1Char('_'));
            const QString done =
                Q(Word("e3Accessible.PictureGone." + key.toStdString(), std::string()));
            if (!done.isEmpty()) {
                pictures << done;
                continue;
            }
        }
        const bool number = std::none_of(now.Texts[c].begin(), now.Texts[c].end(),
                                         [](QChar ch) { return ch.isLetter(); });
        (col && col->ColumnType() == csImage ? pictures : number ? numbers : words)
            << now.Texts[c];
    }
    const QStringList& said =
        !words.isEmpty() ? words : !pictures.isEmpty() ? pictures : numbers;
    if (!said.isEmpty())
        AnnounceText(g->PeerIfAny(), now.Key + QStringLiteral(": ") + said.join(QStringLiteral(", ")));
}

void TAccGrid::Forget() {
    FSeen = TRowSeen();
}

void TAccGrid::Reset() {
    const auto ids = FCells.values();
    FCells.clear();
    for (QAccessible::Id id : ids)
        if (QAccessible::accessibleInterface(id)) QAccessible::deleteAccessibleInterface(id);
}

int TAccGrid::childCount() const {
    return (rowCount() + 1) * columnCount();
}

QAccessibleInterface* TAccGrid::child(int index) const {
    const int cols = columnCount();
    if (cols <= 0 || index < 0) return nullptr;
    return Cell(index / cols - 1, index % cols);
}

int TAccGrid::indexOfChild(const QAccessibleInterface* child) const {
    const auto* cell = dynamic_cast<const TAccGridCell*>(child);
    if (!cell || cell->table() != this) return -1;
    return (cell->rowIndex() + 1) * columnCount() + cell->columnIndex();
}

QAccessibleInterface* TAccGrid::focusChild() const {
    Te3CustomDLDrawGrid* g = Grid();
    if (!g || rowCount() == 0) return nullptr;
    int column = 0;
    for (int c = 0; c < columnCount(); ++c)
        if (DataColumn(c) == g->ColumnMap(g->Col())) column = c;
    return cellAt(g->Row() - g->FixedRows(), column);
}

QAccessibleInterface* TAccGrid::cellAt(int row, int column) const {
    if (row < 0) return nullptr;
    // AT-SPI reaches a column's header through the column's first cell: an empty grid answers
    // with the header itself, so that its columns are still read with their titles.
    if (row == 0 && rowCount() == 0) return Cell(-1, column);
    return Cell(row, column);
}

QList<int> TAccGrid::selectedRows() const {
    QList<int> rows;
    Te3CustomDLDrawGrid* g = Grid();
    if (!g || rowCount() == 0) return rows;
    for (int gridRow : g->SelectedRows())
        if (gridRow >= g->FixedRows()) rows << gridRow - g->FixedRows();
    if (rows.isEmpty() && g->Row() >= g->FixedRows()) rows << g->Row() - g->FixedRows();
    std::sort(rows.begin(), rows.end());
    return rows;
}

int TAccGrid::selectedRowCount() const {
    return static_cast<int>(selectedRows().size());
}

bool TAccGrid::isRowSelected(int row) const {
    return selectedRows().contains(row);
}

int TAccGrid::selectedCellCount() const {
    return selectedRowCount() * columnCount();
}

QList<QAccessibleInterface*> TAccGrid::selectedCells() const {
    QList<QAccessibleInterface*> cells;
    for (int row : selectedRows())
        for (int c = 0; c < columnCount(); ++c)
            if (QAccessibleInterface* cell = Cell(row, c)) cells << cell;
    return cells;
}

bool TAccGrid::selectRow(int row) {
    Te3CustomDLDrawGrid* g = Grid();
    if (!g || row < 0 || row >= rowCount()) return false;
    return vcl::Guarded([&] { g->SetRowCmd(row); });
}

void TAccGrid::modelChange(QAccessibleTableModelChangeEvent*) {
    Reset();
}

// ---- TAccGridCell --------------------------------------------------------------------------

void* TAccGridCell::interface_cast(QAccessible::InterfaceType t) {
    if (t == QAccessible::TableCellInterface)
        return static_cast<QAccessibleTableCellInterface*>(this);
    if (t == QAccessible::TextInterface && FRow >= 0)
        return static_cast<QAccessibleTextInterface*>(this);
    return nullptr;
}

bool TAccGridCell::isValid() const {
    return FGrid && FGrid->isValid() && FGrid->Grid() && FColumn < FGrid->columnCount() &&
           FRow < FGrid->rowCount();
}

QWindow* TAccGridCell::window() const {
    return FGrid ? FGrid->window() : nullptr;
}

QAccessibleInterface* TAccGridCell::parent() const {
    return FGrid;
}

QString TAccGridCell::Content() const {
    return FRow < 0 ? FGrid->columnDescription(FColumn) : FGrid->ShownText(FRow, FColumn);
}

QString TAccGridCell::text(QAccessible::Text t) const {
    if (!isValid()) return QString();
    switch (t) {
        case QAccessible::Name:
            // A cell reads what it shows: its text, what its picture means, a tick's state in
            // the session's words (checked or not, so that an unticked tick has a name too); an
            // empty cell reads nothing. Its column's name is its header's.
            return Content();
        case QAccessible::Value:
            return FRow < 0 ? QString() : Content();
        default:
            // No description: the row is read once, cell by cell.
            return QString();
    }
}

QRect TAccGridCell::rect() const {
    Te3CustomDLDrawGrid* g = isValid() ? FGrid->Grid() : nullptr;
    QWidget* w = g ? g->PeerIfAny() : nullptr;
    if (!w) return QRect();
    const int dc = FGrid->DataColumn(FColumn);
    int pos = -1;
    for (int p = 0; p < g->ColCount(); ++p)
        if (g->ColumnMap(p) == dc) pos = p;
    const int gridRow = FRow < 0 ? 0 : FGrid->GridRow(FRow);
    const QRect r = g->CellRect(pos, gridRow);
    if (r.isEmpty()) return QRect();
    return QRect(w->mapToGlobal(r.topLeft()), r.size());
}

QAccessible::Role TAccGridCell::role() const {
    return FRow < 0 ? QAccessible::ColumnHeader : QAccessible::Cell;
}

QAccessible::State TAccGridCell::state() const {
    QAccessible::State s;
    if (!isValid()) {
        s.invalid = true;
        return s;
    }
    s.readOnly = true;
    if (FRow >= 0) {
        // A cell that shows a tick is a check box of the row, as in Qt's item views; so is the
        // cell that has the focus in a row with a tick (a grid that selects whole rows keeps
        // its focus off the tick): Space, which ticks the row, changes the state of the object
        // the screen reader follows, and the reader says it in its own words.
        bool checked = false;
        if (FGrid->CheckCell(FRow, FColumn, checked) ||
            (FGrid->IsFocusCell(FRow, FColumn) && FGrid->RowTick(FRow, checked))) {
            s.checkable = true;
            s.checked = checked;
        }
        s.selectable = true;
        s.selected = isSelected();
        if (Te3CustomDLDrawGrid* g = FGrid->Grid()) {
            QWidget* w = g->PeerIfAny();
            const int gridRow = FGrid->GridRow(FRow);
            const bool current = gridRow == g->Row();
            s.focusable = true;
            s.focused = current && w && w->hasFocus() &&
                        FGrid->DataColumn(FColumn) == g->ColumnMap(g->Col());
            s.active = current;
            if (gridRow < g->TopRow() || gridRow >= g->TopRow() + g->VisibleRowCount())
                s.offscreen = true;
        }
    }
    if (rect().isEmpty()) s.invisible = true;
    return s;
}

QList<QAccessibleInterface*> TAccGridCell::columnHeaderCells() const {
    if (!isValid()) return {};
    // A header stands for its column's first cell in an empty grid (TAccGrid::cellAt).
    if (FRow < 0) return {const_cast<TAccGridCell*>(this)};
    QAccessibleInterface* header = FGrid->Cell(-1, FColumn);
    return header ? QList<QAccessibleInterface*>{header} : QList<QAccessibleInterface*>{};
}

bool TAccGridCell::isSelected() const {
    return FRow >= 0 && isValid() && FGrid->isRowSelected(FRow);
}

QString TAccGridCell::text(int startOffset, int endOffset) const {
    const QString s = isValid() ? Content() : QString();
    startOffset = std::clamp(startOffset, 0, static_cast<int>(s.size()));
    endOffset = endOffset < 0 ? static_cast<int>(s.size())
                              : std::clamp(endOffset, startOffset, static_cast<int>(s.size()));
    return s.mid(startOffset, endOffset - startOffset);
}

int TAccGridCell::characterCount() const {
    return isValid() ? static_cast<int>(Content().size()) : 0;
}

// ---- the factory ---------------------------------------------------------------------------

QAccessibleInterface* AccessibleFactory(const QString& className, QObject* object) {
    if (!object || !object->isWidgetType()) return nullptr;
    // Asked once per class of the object's chain: the first (most derived) answers.
    if (className != QLatin1String(object->metaObject()->className())) return nullptr;
    if (object->property(kAlertProperty).toBool())
        return new TAccNotice(static_cast<QWidget*>(object));
    if (object->property(kAnnouncementProperty).toBool())
        return new TAccAnnouncement(static_cast<QWidget*>(object));
    vcl::TControl* c = vcl::ControlOfWidget(object);
    if (!c) return nullptr;
    QAccessibleInterface* iface = nullptr;
    vcl::Guarded([&] { iface = MakeInterface(static_cast<QWidget*>(object), c); });
    return iface;
}

void SpeakAsAlert(QWidget* w) {
    if (w) w->setProperty(kAlertProperty, true);
}

void Announce(QWidget* w, const std::string& text) {
    AnnounceText(w, Q(text));
}

// Qt's bridge serves the accessibility bus from the GUI thread: each question of the screen
// reader is posted there to the object it registered for the accessible tree, on the connection
// it made to the bus. A question that waits past the reader's patience (a job holds the thread)
// makes the reader take the object for gone and drop the event it asked about.
void AnswerScreenReader() {
    if (!QAccessible::isActive()) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    static QPointer<QObject> tree;
    if (!tree) {
        const QDBusConnection bus(QStringLiteral("a11y"));
        if (!bus.isConnected()) return;
        tree = bus.objectRegisteredAt(QStringLiteral("/org/a11y/atspi/accessible"));
        if (!tree) return;
    }
    QCoreApplication::sendPostedEvents(tree, QEvent::MetaCall);
}

// ---- TAccAnnouncement ----------------------------------------------------------------------

QAccessibleInterface* TAccAnnouncement::parent() const {
    return QAccessible::queryAccessibleInterface(QCoreApplication::instance());
}

// ---- TAccNotice ----------------------------------------------------------------------------

QString TAccNotice::text(QAccessible::Text t) const {
    if (t == QAccessible::Name)
        if (auto* label = qobject_cast<QLabel*>(widget())) return label->text();
    return QAccessibleWidget::text(t);
}

void InstallAccessibility() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    QAccessible::installFactory(&AccessibleFactory);
    vcl::SetAccessibleNotifier(&Notify);
    if (QCoreApplication* app = QCoreApplication::instance())
        app->installEventFilter(new TShowWatch(app));
}

}  // namespace e3
