// Xvfb on a free display, and the tour helpers' input sent through it with XTest.
#include "XServer.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStyleHints>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "XLow.h"
#include "e3Menus.h"
#include "g3Stream.h"

extern char** environ;

namespace e2e {

std::string TXServer::FindXvfb() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        const std::string file = dir + "/Xvfb";
        if (::access(file.c_str(), X_OK) == 0) return file;
    }
    return {};
}

bool TXServer::Start(const std::string& xvfb, int width, int height) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        Error = "cannot make a pipe";
        return false;
    }
    // Xvfb writes the display number it chose to the descriptor it is given.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (devnull >= 0) {
        posix_spawn_file_actions_adddup2(&actions, devnull, 1);
        posix_spawn_file_actions_adddup2(&actions, devnull, 2);
    }
    const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
    std::vector<std::string> args = {xvfb,   "-displayfd", "3",   "-screen", "0",
                                     screen, "-nolisten",  "tcp", "-noreset"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    // The X server starts with no signal blocked and every one at its default, whatever this
    // process blocks (the end signals, read by a thread of its own).
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, ends;
    sigemptyset(&none);
    sigemptyset(&ends);
    for (int sig : {SIGTERM, SIGINT, SIGHUP, SIGPIPE}) sigaddset(&ends, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &ends);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, xvfb.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (devnull >= 0) ::close(devnull);
    ::close(fds[1]);
    if (rc != 0) {
        ::close(fds[0]);
        Error = "cannot start " + xvfb;
        return false;
    }
    FPid = pid;
    std::string number;
    char c;
    struct pollfd p = {fds[0], POLLIN, 0};
    while (::poll(&p, 1, 20000) > 0 && ::read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    ::close(fds[0]);
    if (number.empty()) {
        Error = "Xvfb gave no display number";
        Stop();
        return false;
    }
    FDisplay = ":" + number;
    return true;
}

void TXServer::Stop() {
    const pid_t pid = FPid;
    if (pid <= 0) return;
    FPid = -1;
    ::kill(pid, SIGTERM);
    // An X server that does not end on SIGTERM within a while is killed.
    int status = 0;
    for (int i = 0; i < 250 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

// ---- input ----------------------------------------------------------------------------------

namespace {

// How long one input may take to reach the program (a generous bound, never a measured time).
constexpr int kDeliveryLimitMs = 10000;

bool IsModifierKey(int key) {
    return key == Qt::Key_Shift || key == Qt::Key_Control || key == Qt::Key_Alt ||
           key == Qt::Key_Meta || key == Qt::Key_AltGr;
}

unsigned long KeysymOfQtKey(int key) {
    struct Named {
        int Key;
        const char* Name;
    };
    static const Named names[] = {
        {Qt::Key_Return, "Return"},
        {Qt::Key_Enter, "Return"},
        {Qt::Key_Escape, "Escape"},
        {Qt::Key_Tab, "Tab"},
        {Qt::Key_Backtab, "Tab"},
        {Qt::Key_Delete, "Delete"},
        {Qt::Key_Backspace, "BackSpace"},
        {Qt::Key_Left, "Left"},
        {Qt::Key_Right, "Right"},
        {Qt::Key_Up, "Up"},
        {Qt::Key_Down, "Down"},
        {Qt::Key_Home, "Home"},
        {Qt::Key_End, "End"},
        {Qt::Key_PageUp, "Prior"},
        {Qt::Key_PageDown, "Next"},
        {Qt::Key_Space, "space"},
        {Qt::Key_Alt, "Alt_L"},
    };
    for (const auto& n : names)
        if (n.Key == key) return x::KeysymOfName(n.Name);
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12)
        return x::KeysymOfName(("F" + std::to_string(key - Qt::Key_F1 + 1)).c_str());
    if (key >= Qt::Key_A && key <= Qt::Key_Z) return 'a' + (key - Qt::Key_A);
    if (key >= Qt::Key_0 && key <= Qt::Key_9) return '0' + (key - Qt::Key_0);
    return 0;
}

unsigned long KeysymOfChar(char16_t c) {
    if ((c >= 0x20 && c < 0x7f) || (c >= 0xa0 && c <= 0xff)) return c;
    return 0x01000000UL + c;
}

int XModifiers(int qtModifiers) {
    int m = 0;
    if (qtModifiers & Qt::ShiftModifier) m |= 1;
    if (qtModifiers & Qt::ControlModifier) m |= 2;
    if (qtModifiers & Qt::AltModifier) m |= 4;
    return m;
}

}  // namespace

// Counts the input events the program's windows receive from the window system.
struct TXTestInput::Counter : QObject {
    int Presses = 0;
    int KeyReleases = 0;
    int Releases = 0;
    // A modifier key pressed and let go alone (Alt, which enters the menu bar).
    int ModifierPresses = 0;
    int ModifierReleases = 0;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (o->isWindowType()) {
            if (e->type() == QEvent::MouseButtonRelease) ++Releases;
            // A key that is a shortcut (Alt and a menu's letter) comes as the window's
            // shortcut override only: the shortcut takes the press.
            const bool key = e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease ||
                             e->type() == QEvent::ShortcutOverride;
            const auto* k = static_cast<QKeyEvent*>(e);
            const bool press = e->type() != QEvent::KeyRelease;
            if (key && !k->isAutoRepeat()) {
                if (!IsModifierKey(k->key()))
                    ++(press ? Presses : KeyReleases);
                else
                    ++(press ? ModifierPresses : ModifierReleases);
            }
        }
        return false;
    }
    // Lets the program run until the counter reaches the target.
    static bool WaitFor(const int& count, int target) {
        QElapsedTimer t;
        t.start();
        while (count < target && t.elapsed() < kDeliveryLimitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            if (count < target) QThread::msleep(1);
        }
        return count >= target;
    }
};

TXTestInput::TXTestInput(const std::string& display)
    : FDisplay(x::Open(display)), FDisplayName(display) {
    FCounter = new Counter;
    QCoreApplication::instance()->installEventFilter(FCounter);
}

TXTestInput::~TXTestInput() {
    delete FCounter;
    x::Close(FDisplay);
}

// A window that was just shown is on the screen once the X server has mapped and exposed it.
void TXTestInput::WaitExposed(QWidget* window) {
    QElapsedTimer t;
    t.start();
    while ((!window->windowHandle() || !window->windowHandle()->isExposed()) &&
           t.elapsed() < kDeliveryLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

// Without a window manager nobody hands the keyboard focus to a window a user clicks or that
// opens in front: the runner does what the window manager would.
void TXTestInput::Activate(QWidget* w) {
    QWidget* window = w->window();
    WaitExposed(window);
    if (QApplication::activeWindow() == window || (window->windowFlags() & Qt::Popup)) return;
    window->activateWindow();
    QElapsedTimer t;
    t.start();
    while (QApplication::activeWindow() != window && t.elapsed() < kDeliveryLimitMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(1);
    }
}

void TXTestInput::ClickNative(QWidget* w, const QPoint& at) {
    const QPoint g = w->mapToGlobal(at);
    const qreal ratio = w->devicePixelRatioF();
    const QPoint native(qRound(g.x() * ratio), qRound(g.y() * ratio));
    // Two clicks meant one after the other on the same spot are apart as a user's are: a
    // second click within the double-click time would be a double click.
    const QStyleHints* hints = QGuiApplication::styleHints();
    if (FLastClick.isValid() && (native - FLastClickAt).manhattanLength() <=
                                    hints->mouseDoubleClickDistance() * ratio + 1) {
        while (FLastClick.elapsed() <= hints->mouseDoubleClickInterval()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(5);
        }
    }
    const int target = FCounter->Releases + 1;
    x::Click(FDisplay, native.x(), native.y());
    if (!Counter::WaitFor(FCounter->Releases, target))
        std::fprintf(stderr, "x11 runner: the click at %d,%d reached no window of the program\n",
                     native.x(), native.y());
    FLastClickAt = native;
    FLastClick.start();
}

void TXTestInput::Click(QWidget* w, const QPoint& at) {
    Activate(w);
    ClickNative(w, at);
}

void TXTestInput::SendKey(unsigned long keysym, int modifiers, bool modifierKey) {
    int& presses = modifierKey ? FCounter->ModifierPresses : FCounter->Presses;
    int& releases = modifierKey ? FCounter->ModifierReleases : FCounter->KeyReleases;
    const int pressed = presses + 1;
    const int released = releases + 1;
    if (!keysym || !x::Key(FDisplay, keysym, modifiers)) return;
    // A key is delivered once the program saw it go down and up: windows act on either (the
    // main window changes pages on the release).
    Counter::WaitFor(presses, pressed);
    // (A press that closed every window of the program leaves nobody for the release.)
    if (QApplication::activeWindow()) Counter::WaitFor(releases, released);
}

void TXTestInput::Key(QWidget* window, int qtKey, int modifiers) {
    Activate(window);
    int mods = XModifiers(modifiers);
    if (qtKey == Qt::Key_Backtab) mods |= 1;
    SendKey(KeysymOfQtKey(qtKey), mods, IsModifierKey(qtKey));
}

void TXTestInput::Text(QWidget* target, const QString& text) {
    Activate(target);
    for (QChar c : text) SendKey(KeysymOfChar(c.unicode()), 0);
}

bool TXTestInput::BusyWhile(const std::function<void()>& act) {
    void* watcher = x::Open(FDisplayName);
    if (!watcher) {
        act();
        return false;
    }
    // Each time the program asks for the busy pointer, its job waits here until the screen shows
    // it (asked of the server from a connection of our own): a job of a few milliseconds on a
    // loaded machine is seen as surely as a long one, and a pointer that never reaches the
    // screen (a change the program left unsent while it works) is still missed.
    bool busy = false;
    std::function<void(bool)> program;
    program = g3::SetWaitCursorHook([&](bool on) {
        if (program) program(on);
        if (on && !busy)
            busy = testsupport::WaitFor([&] { return x::PointerBusy(watcher); }, kDeliveryLimitMs);
    });
    act();
    g3::SetWaitCursorHook(std::move(program));
    x::Close(watcher);
    return busy;
}

void TXTestInput::Focus(QWidget* target) {
    // A user clicks into a field to type there.
    Click(target, QPoint(std::min(8, target->width() / 2), target->height() / 2));
    if (!target->hasFocus()) target->setFocus();
}

void TXTestInput::Menu(vcl::TComponent* component) {
    auto* item = vcl::As<e3::Te3MenuItem>(component);
    if (!item || !item->Action()) return;
    // The chain of items from the bar's entry down to the item.
    std::vector<e3::Te3MenuItem*> chain;
    for (auto* i = item; i && i->Action(); i = i->Parent()) chain.insert(chain.begin(), i);
    QMenuBar* bar = nullptr;
    for (QObject* o : chain.front()->Action()->associatedObjects())
        if ((bar = qobject_cast<QMenuBar*>(o))) break;
    if (!bar) return;
    Activate(bar);
    // Each click opens the next menu; one that did not open it (the menu never showed) is made
    // again once, as a user clicks again.
    QWidget* opener = bar;
    QPoint at = bar->actionGeometry(chain.front()->Action()).center();
    ClickNative(opener, at);
    for (size_t i = 1; i < chain.size(); ++i) {
        QMenu* menu = chain[i - 1]->Action()->menu();
        if (!menu) return;
        for (int attempt = 0; attempt < 2 && !menu->isVisible(); ++attempt) {
            if (attempt > 0) ClickNative(opener, at);
            QElapsedTimer t;
            t.start();
            while (!menu->isVisible() && t.elapsed() < kDeliveryLimitMs)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        WaitExposed(menu);
        opener = menu;
        at = menu->actionGeometry(chain[i]->Action()).center();
        ClickNative(opener, at);
    }
}

}  // namespace e2e
