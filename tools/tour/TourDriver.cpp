// Scripted modal driver and user-input helpers of the tour and the end-to-end test.
#include "TourDriver.h"

#include <QApplication>
#include <QCheckBox>
#include <QCursor>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <memory>

#include "e3Menus.h"
#include "e3MessageBox.h"
#include "g3ClientPaths.h"
#include "u3Text.h"

namespace tour {

namespace {

// How long a window may stay open once its script has run: the script's last input closes it,
// and input that does not arrive within this time was lost.
constexpr int kClosedAfterScriptMs = 30000;

// Once the script has run, the window is closed by it; one still in its modal loop after the
// bound is named in `leftOpen` and cancelled, so that the run goes on and ends instead of
// waiting for ever. `looping` turns false when the window's modal loop has returned.
void CheckClosedAfterScript(vcl::TCustomForm* form, std::shared_ptr<bool> looping,
                            std::vector<std::string>* leftOpen, QDeadlineTimer until) {
    if (!*looping || form->ModalResult() != 0) return;
    if (!until.hasExpired()) {
        QTimer::singleShot(50, [=] { CheckClosedAfterScript(form, looping, leftOpen, until); });
        return;
    }
    leftOpen->push_back(form->Name());
    form->SetModalResult(vcl::mrCancel);
}

// Runs the script once the window's own modal loop runs (the window is shown and its show
// event has been answered), not while showing it still processes events.
void RunWhenLooping(vcl::TCustomForm* form, int outerLevel,
                    std::function<void(vcl::TCustomForm&)> script, std::shared_ptr<bool> looping,
                    std::vector<std::string>* leftOpen) {
    QTimer::singleShot(0, [form, outerLevel, script, looping, leftOpen] {
        if (!*looping) return;
        if (QThread::currentThread()->loopLevel() <= outerLevel) {
            RunWhenLooping(form, outerLevel, script, looping, leftOpen);
            return;
        }
        vcl::Guarded([&] {
            Settle();
            if (!script) {
                form->SetModalResult(vcl::mrCancel);
                return;
            }
            try {
                script(*form);
            } catch (...) {
                // A script that failed leaves no window waiting for it.
                if (form->ModalResult() == 0) form->SetModalResult(vcl::mrCancel);
                throw;
            }
            CheckClosedAfterScript(form, looping, leftOpen,
                                   QDeadlineTimer(kClosedAfterScriptMs));
        });
    });
}

// Runs the form's modal loop with the script running inside it.
int RunScripted(vcl::TCustomForm& form, std::function<void(vcl::TCustomForm&)> script,
                std::vector<std::string>& leftOpen) {
    auto looping = std::make_shared<bool>(true);
    RunWhenLooping(&form, QThread::currentThread()->loopLevel(), std::move(script), looping,
                   &leftOpen);
    const int result = form.RunModalLoop();
    *looping = false;
    return result;
}

// Input as Qt events sent straight to the widgets.
class TQtInput : public TInput {
public:
    void Click(QWidget* w, const QPoint& at) override {
        // A click into a window that is not the active one makes it active first, as the
        // window manager does.
        if (QWidget* window = w->window(); QApplication::activeWindow() != window) {
            window->activateWindow();
            QApplication::processEvents();
        }
        // The widget under the point takes the click, as the window system would give it.
        QPoint local = at;
        if (QWidget* child = w->childAt(at)) {
            local = child->mapFrom(w, at);
            w = child;
        }
        QPointF p(local);
        // The pointer comes to the point first, as a real mouse does (controls that ask where
        // the cursor is find it there).
        QCursor::setPos(w->mapToGlobal(p).toPoint());
        QMouseEvent move(QEvent::MouseMove, p, w->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(w, &move);
        QMouseEvent press(QEvent::MouseButtonPress, p, w->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, p, w->mapToGlobal(p), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &release);
    }
    void Key(QWidget* w, int qtKey, int modifiers) override {
        QWidget* target = w->focusWidget() ? w->focusWidget() : w;
        auto mods = Qt::KeyboardModifiers(modifiers);
        QKeyEvent down(QEvent::KeyPress, qtKey, mods);
        QCoreApplication::sendEvent(target, &down);
        QKeyEvent up(QEvent::KeyRelease, qtKey, mods);
        QCoreApplication::sendEvent(target, &up);
    }
    void Text(QWidget* w, const QString& text) override {
        for (QChar c : text) {
            QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &down);
            QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(w, &up);
        }
    }
    void Focus(QWidget* w) override {
        // As a click into it would, this makes its window the active one first.
        if (QWidget* window = w->window(); QApplication::activeWindow() != window) {
            window->activateWindow();
            QApplication::processEvents();
        }
        w->setFocus();
    }
    void Menu(vcl::TComponent* item) override {
        if (auto* m = vcl::As<e3::Te3MenuItem>(item)) m->Click();
    }
};

TInput*& CurrentInput() {
    static TInput* input = nullptr;
    return input;
}

}  // namespace

void SetInput(TInput* input) {
    CurrentInput() = input;
}

TInput& Input() {
    static TQtInput qt;
    return CurrentInput() ? *CurrentInput() : qt;
}

int TScriptedDriver::RunModal(vcl::TCustomForm& form) {
    if (RealMessageBoxes && dynamic_cast<e3::TMessageForm*>(&form)) {
        int answer = 0;
        if (!Answers.empty()) {
            answer = Answers.front();
            Answers.erase(Answers.begin());
        }
        return RunScripted(
            form,
            [this, answer](vcl::TCustomForm& box) {
                if (OnMessageShown) OnMessageShown(box);
                auto* button = vcl::As<vcl::TWinControl>(
                    box.FindComponent("Button" + std::to_string(answer)));
                if (answer < 0) {
                    PressKey(box, Qt::Key_Escape, Qt::NoModifier);
                } else if (KeysOnly) {
                    for (int i = 0; i < 16 && button && !button->Focused(); ++i)
                        PressKey(box, Qt::Key_Tab, Qt::NoModifier);
                    PressKey(box, Qt::Key_Return, Qt::NoModifier);
                } else {
                    Click(button);
                }
            },
            LeftOpen);
    }
    Shown.push_back(form.Name());
    std::function<void(vcl::TCustomForm&)> script;
    for (const auto& [name, s] : Scripts)
        if (u3::SameText(name, form.Name())) script = s;
    return RunScripted(form, std::move(script), LeftOpen);
}

int TScriptedDriver::MessageBox(vcl::TMessageBoxRequest& req) {
    Messages.push_back(req);
    if (!RealMessageBoxes) return 0;
    const int r = vcl::TQtModalDriver::MessageBox(req);
    Messages.back().Checked = req.Checked;
    return r;
}

vcl::TComponent* Find(vcl::TComponent* root, const std::string& name) {
    return e3::FindClientComponent(root, name);
}

void Click(vcl::TControl* control) {
    if (!control || !control->Peer()) return;
    QWidget* w = control->Peer();
    // A check box or radio button is clicked on its mark, which lies at its left.
    if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
        ClickAt(control, std::min(w->width() / 2, 8), w->height() / 2);
    else
        ClickAt(control, w->width() / 2, w->height() / 2);
}

void ClickAt(vcl::TControl* control, int x, int y) {
    if (!control) return;
    QWidget* w = control->Peer();
    if (!w) return;
    Input().Click(w, QPoint(x, y));
    Settle();
}

void Type(vcl::TControl* control, const std::string& text) {
    if (!control) return;
    QWidget* w = control->Peer();
    if (!w) return;
    Input().Focus(w);
    Input().Key(w->window(), Qt::Key_A, Qt::ControlModifier);
    Input().Key(w->window(), Qt::Key_Delete, Qt::NoModifier);
    Input().Text(w, QString::fromStdString(text));
    Settle();
}

void PressKey(vcl::TCustomForm& form, int qtKey, int modifiers) {
    QWidget* w = form.Peer();
    if (!w) return;
    Input().Key(w, qtKey, modifiers);
    Settle();
}

void ClickMenu(vcl::TComponent* root, const std::string& item) {
    if (auto* m = vcl::As<e3::Te3MenuItem>(Find(root, item))) Input().Menu(m);
    Settle();
}

void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

bool Screenshot(vcl::TControl& window, const std::string& file) {
    QWidget* w = window.Peer();
    if (!w) return false;
    Settle();
    return w->grab().save(QString::fromStdString(file), "PNG");
}

}  // namespace tour
