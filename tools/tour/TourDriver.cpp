// Scripted modal driver and user-input helpers of the tour and the end-to-end test.
#include "TourDriver.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPixmap>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include "e3Menus.h"
#include "g3ClientPaths.h"
#include "u3Text.h"

namespace tour {

namespace {

// Runs the script once the window's own modal loop runs (the window is shown and its show
// event has been answered), not while showing it still processes events.
void RunWhenLooping(vcl::TCustomForm* form, int outerLevel,
                    std::function<void(vcl::TCustomForm&)> script) {
    QTimer::singleShot(0, [form, outerLevel, script] {
        if (QThread::currentThread()->loopLevel() <= outerLevel) {
            RunWhenLooping(form, outerLevel, script);
            return;
        }
        vcl::Guarded([&] {
            Settle();
            if (script)
                script(*form);
            else
                form->SetModalResult(vcl::mrCancel);
        });
    });
}

// A click on a window that is not the active one activates it first, as the window system does
// (after another window, a progress dialog say, was shown and has gone).
void ActivateWindowOf(QWidget* w) {
    QWidget* window = w->window();
    if (window->isActiveWindow()) return;
    window->activateWindow();
    Settle();
}

}  // namespace

int TScriptedDriver::RunModal(vcl::TCustomForm& form) {
    Shown.push_back(form.Name());
    std::function<void(vcl::TCustomForm&)> script;
    for (const auto& [name, s] : Scripts)
        if (u3::SameText(name, form.Name())) script = s;
    RunWhenLooping(&form, QThread::currentThread()->loopLevel(), script);
    return form.RunModalLoop();
}

int TScriptedDriver::MessageBox(vcl::TMessageBoxRequest& req) {
    Messages.push_back(req);
    return 0;
}

vcl::TComponent* Find(vcl::TComponent* root, const std::string& name) {
    return e3::FindClientComponent(root, name);
}

void Click(vcl::TControl* control) {
    if (!control || !control->Peer()) return;
    ClickAt(control, control->Peer()->width() / 2, control->Peer()->height() / 2);
}

void ClickAt(vcl::TControl* control, int x, int y) {
    if (!control) return;
    QWidget* w = control->Peer();
    if (!w) return;
    QPointF p(x, y);
    ActivateWindowOf(w);
    // The pointer comes to the point first, as a real mouse does (controls that ask where the
    // cursor is find it there).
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
    Settle();
}

void Type(vcl::TControl* control, const std::string& text) {
    if (!control) return;
    QWidget* w = control->Peer();
    if (!w) return;
    ActivateWindowOf(w);
    w->setFocus();
    QKeyEvent all(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
    QCoreApplication::sendEvent(w, &all);
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &del);
    for (QChar c : QString::fromStdString(text)) {
        QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &down);
        QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
        QCoreApplication::sendEvent(w, &up);
    }
    Settle();
}

void PressKey(vcl::TCustomForm& form, int qtKey, int modifiers) {
    QWidget* w = form.Peer();
    if (!w) return;
    QWidget* target = w->focusWidget() ? w->focusWidget() : w;
    auto mods = Qt::KeyboardModifiers(modifiers);
    QKeyEvent down(QEvent::KeyPress, qtKey, mods);
    QCoreApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, mods);
    QCoreApplication::sendEvent(target, &up);
    Settle();
}

void ClickMenu(vcl::TComponent* root, const std::string& item) {
    if (auto* m = vcl::As<e3::Te3MenuItem>(Find(root, item))) m->Click();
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
