// Shared helpers of the control tests: a form to put controls on, event recorders, pixels,
// keys.
#pragma once

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <memory>
#include <string>
#include <vector>

#include "e3Events.h"
#include "vclForms.h"

namespace e3test {

// A form of 400 x 300 that owns and parents the controls of one test.
struct TFormFixture {
    std::unique_ptr<vcl::TForm> Form;
    TFormFixture() : Form(std::make_unique<vcl::TForm>(nullptr)) {
        Form->SetBounds(0, 0, 400, 300);
    }
    template <class C>
    C* Make(vcl::TWinControl* parent = nullptr) {
        auto* c = new C(Form.get());
        c->SetParent(parent ? parent : Form.get());
        return c;
    }
};

// Binds a notify event that appends `tag` to `log`.
inline void Record(vcl::TComponent& c, const std::string& event, std::vector<std::string>& log,
                   const std::string& tag) {
    c.SetEvent(event, "TNotifyEvent",
               vcl::MakeMethod("TNotifyEvent", vcl::TNotifyEvent([&log, tag](vcl::TObject*) {
                                   log.push_back(tag);
                               })));
}

// The rendered pixels of a control's peer.
inline QImage Render(vcl::TControl& c) {
    QWidget* w = c.Peer();
    return w ? w->grab().toImage() : QImage();
}

// The colour at a point given in device-independent pixels of an image that may carry a
// device pixel ratio (a grab on a screen scaled to 200%).
inline QColor PixelAt(const QImage& img, int x, int y) {
    const qreal r = img.devicePixelRatio();
    return img.pixelColor(static_cast<int>(x * r), static_cast<int>(y * r));
}

// An image's size in device-independent pixels.
inline QSize LogicalSize(const QImage& img) {
    return (QSizeF(img.size()) / img.devicePixelRatio()).toSize();
}

// Sends a mouse event to a control's peer.
inline void SendMouse(vcl::TControl& c, QEvent::Type type, int x, int y,
                      Qt::MouseButton b = Qt::LeftButton) {
    QWidget* w = c.Peer();
    QPointF local(x, y);
    QMouseEvent e(type, local, w->mapToGlobal(local), b,
                  type == QEvent::MouseButtonRelease ? Qt::NoButton : b, Qt::NoModifier);
    QApplication::sendEvent(w, &e);
}

inline void ClickAt(vcl::TControl& c, int x, int y) {
    SendMouse(c, QEvent::MouseButtonPress, x, y);
    SendMouse(c, QEvent::MouseButtonRelease, x, y);
}

// Presses and releases a key on the control's window.
inline void Key(vcl::TControl& c, int qtKey, const QString& text = QString(),
                Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent p(QEvent::KeyPress, qtKey, mods, text);
    QApplication::sendEvent(c.Peer(), &p);
    QKeyEvent r(QEvent::KeyRelease, qtKey, mods, text);
    QApplication::sendEvent(c.Peer(), &r);
}

// Types the characters of a text ("\x1b" Escape, "\b" backspace, "\r" Enter).
inline void Type(vcl::TControl& c, const QString& text) {
    for (QChar ch : text) {
        int k = ch.unicode();
        if (ch.isLetter() && ch.unicode() < 128) k = Qt::Key_A + (ch.toUpper().unicode() - 'A');
        if (ch == '\x1b') k = Qt::Key_Escape;
        if (ch == '\b') k = Qt::Key_Backspace;
        if (ch == '\r') k = Qt::Key_Return;
        Key(c, k, QString(ch));
    }
}

}  // namespace e3test
