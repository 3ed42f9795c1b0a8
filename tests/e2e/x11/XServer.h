// A private X server for the end-to-end run: Xvfb started on a free display (it picks the
// number itself), and the input of the tour helpers sent through it with the XTest extension,
// so that the program meets focus, modal loops, menus and shortcuts as a user's input.
#pragma once

#include <QElapsedTimer>
#include <QPoint>

#include <functional>
#include <string>

#include "TourDriver.h"

namespace e2e {

class TXServer {
public:
    // The path of Xvfb on PATH, empty when it is not installed.
    static std::string FindXvfb();
    // Starts Xvfb with one screen of the given size; false (with Error set) when it does not
    // start or gives no display number.
    bool Start(const std::string& xvfb, int width, int height);
    // Ends Xvfb (SIGTERM, SIGKILL when it does not end within 5 s) and waits for it.
    void Stop();
    ~TXServer() { Stop(); }
    // ":<n>" once started.
    const std::string& Display() const { return FDisplay; }
    std::string Error;

private:
    int FPid = -1;
    std::string FDisplay;
};

class TXTestInput : public tour::TInput {
public:
    // Opens a connection of its own to the display; Ok() tells whether it has one and the
    // server offers XTest.
    explicit TXTestInput(const std::string& display);
    ~TXTestInput() override;
    bool Ok() const { return FDisplay != nullptr; }
    void Click(QWidget* widget, const QPoint& at) override;
    void Key(QWidget* window, int qtKey, int modifiers) override;
    void Text(QWidget* target, const QString& text) override;
    void Focus(QWidget* target) override;
    void Menu(vcl::TComponent* item) override;
    // Runs `act` and answers whether the screen showed the busy pointer meanwhile (watched from
    // a connection of its own, beside the program, which may block while it works).
    bool BusyWhile(const std::function<void()>& act);

private:
    struct Counter;
    void Activate(QWidget* w);
    void WaitExposed(QWidget* window);
    void ClickNative(QWidget* w, const QPoint& at);
    // Sends a key and waits until the program has it; `modifierKey`: the key is a modifier
    // pressed alone.
    void SendKey(unsigned long keysym, int modifiers, bool modifierKey = false);
    void* FDisplay = nullptr;  // Display*
    std::string FDisplayName;
    Counter* FCounter = nullptr;
    QElapsedTimer FLastClick;  // since the last click, at FLastClickAt (screen pixels)
    QPoint FLastClickAt;
};

}  // namespace e2e
