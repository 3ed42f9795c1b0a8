#include "g3EndSignals.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <signal.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <system_error>
#include <thread>

#include "e3Accessible.h"
#include "g3Client.h"
#include "g3Serv.h"
#include "u3Clock.h"
#include "u3Logger.h"
#include "vclDismissingDriver.h"
#include "vclForms.h"
#include "vclPeer.h"

namespace e3 {

namespace {

// Session events the GUI thread is inside.
std::atomic<int> gSessionEvents{0};

// An end signal found the GUI thread busy with a job: the notice is to go onto the job's window.
std::atomic<bool> gNoticeAsked{false};

const char* const kJobNotice = "The program ends when the job it is doing is done";

// The notice in the session's language (the log and the terminal keep the English text): the
// session's dictionary word, as its windows' texts are.
QString NoticeText() {
    std::string text;
    try {
        if (TClient* client = Client())
            if (g3::TServerUser* session = client->Session())
                text = session->DictionaryWord("EndSignals.JobNotice", kJobNotice);
    } catch (...) {
    }
    return QString::fromStdString(text.empty() ? std::string(kJobNotice) : text);
}

// The window the job runs in: the modal window on top, else the active or the main window.
QWidget* JobWindow() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    if (QWidget* active = QApplication::activeWindow()) return active;
    if (vcl::TCustomForm* main = vcl::Application().MainForm()) return main->PeerIfAny();
    return nullptr;
}

// The wait pulse of a job that holds the GUI thread: the screen reader's questions answered, the
// notice shown when an end was asked.
void JobPulse() {
    e3::AnswerScreenReader();
    ShowAskedEndNotice();
}

}  // namespace

void ShowAskedEndNotice() {
    if (!gNoticeAsked.load() || gSessionEvents.load() == 0) return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return;
    QWidget* window = JobWindow();
    if (!window || !window->isVisible()) return;
    gNoticeAsked = false;
    auto* notice = window->findChild<QLabel*>(kEndSignalNoticeName, Qt::FindDirectChildrenOnly);
    if (!notice) {
        notice = new QLabel(window);
        // A screen reader announces the notice when it shows.
        SpeakAsAlert(notice);
        notice->setObjectName(kEndSignalNoticeName);
        notice->setWordWrap(true);
        notice->setMargin(6);
        notice->setAutoFillBackground(true);
        QPalette palette = notice->palette();
        palette.setColor(QPalette::Window, QColor(0xFF, 0xF4, 0xC0));
        palette.setColor(QPalette::WindowText, Qt::black);
        notice->setPalette(palette);
    }
    notice->setText(NoticeText());
    const int width = window->width();
    const int height = std::min(window->height(), notice->heightForWidth(width));
    notice->setGeometry(0, window->height() - height, width, height);
    notice->raise();
    notice->show();
    // The job holds the GUI thread, so nothing posted is delivered before it ends: a label made
    // now would be painted only then. Its own posted events (its polish, its show) go to it here,
    // and it is painted at once; the job goes on.
    QCoreApplication::sendPostedEvents(notice);
    notice->repaint();
    window->repaint();
}

namespace {

sigset_t EndSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}

const char* SignalName(unsigned number) {
    switch (number) {
        case SIGTERM:
            return "SIGTERM";
        case SIGINT:
            return "SIGINT";
        case SIGHUP:
            return "SIGHUP";
        default:
            return "an unknown signal";
    }
}

// The state of a requested end: its driver and the closing steps.
struct TEnding {
    bool Requested = false;
    // While the end runs, every modal surface asked for returns at once.
    vcl::TDismissingModalDriver Driver;
    QTimer* Steps = nullptr;
    // The window asked to close at the last step; still there at the next one, it refused.
    QPointer<QWidget> Asked;
};

TEnding& Ending() {
    static TEnding e;
    return e;
}

// One closing step: the popup or the modal window on top closes, as its close button would do.
void CloseTopWindow() {
    // A window's close path may run the loop again (its close query asks the session).
    static bool running = false;
    if (running) return;
    running = true;
    struct TReset {
        ~TReset() { running = false; }
    } reset;
    TEnding& e = Ending();
    if (QWidget* popup = QApplication::activePopupWidget()) {
        popup->close();
        return;
    }
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal) return;
    if (e.Asked == modal) {
        // It refused to close: the end does not wait for it.
        e.Asked = nullptr;
        auto* form = vcl::As<vcl::TCustomForm>(vcl::ControlOfWidget(modal));
        u3::AppLogger().Log(1, "The window " + (form ? form->Name() : std::string("on top")) +
                                   " is closed although it refused");
        if (form) {
            form->SetModalResult(vcl::mrCancel);
            form->SetVisible(false);
        } else {
            modal->hide();
        }
        return;
    }
    e.Asked = modal;
    if (auto* dialog = qobject_cast<QDialog*>(modal))
        dialog->reject();  // a message box without an escape button ignores its close event
    else
        modal->close();
}

}  // namespace

void BlockEndSignals() {
    const sigset_t set = EndSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

struct TEndSignalWatcher::TImpl {
    int Fd = -1;
    int StopFd = -1;
    std::thread Reader;
    // The GUI thread has taken the last signal read (shared with what is posted to it).
    std::shared_ptr<std::atomic<bool>> Taken = std::make_shared<std::atomic<bool>>(true);

    // Waits up to `ms` for the stop request; true when it came.
    bool Stopped(int ms) const {
        pollfd p{StopFd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }

    // The reader's loop: each signal read is handed to the GUI thread. A GUI thread that does
    // not take it at once is busy with a job (a backup, a restore), which is not broken off:
    // the terminal and the log say that the program ends when it is done.
    void Read() {
        for (;;) {
            pollfd p[2] = {{Fd, POLLIN, 0}, {StopFd, POLLIN, 0}};
            if (::poll(p, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (p[1].revents) return;
            signalfd_siginfo info;
            while (::read(Fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
                const std::string reason = std::string("The program ends on ") +
                                           SignalName(info.ssi_signo) + " from process " +
                                           std::to_string(info.ssi_pid);
                *Taken = false;
                QMetaObject::invokeMethod(
                    qApp,
                    [taken = Taken, reason] {
                        *taken = true;
                        RequestProgramEnd(reason);
                    },
                    Qt::QueuedConnection);
                if (Stopped(kBusyAfterMs)) return;
                if (!*Taken && gSessionEvents.load() > 0) {
                    gNoticeAsked = true;
                    std::string line = std::string(kJobNotice) + " (";
                    line += reason;
                    line += ')';
                    std::fprintf(stderr, "%s\n", line.c_str());
                    u3::AppLogger().Log(1, line);
                }
            }
        }
    }

    static constexpr int kBusyAfterMs = 300;
};

TEndSignalWatcher::TEndSignalWatcher() : FImpl(std::make_unique<TImpl>()) {
    const sigset_t set = EndSignalSet();
    FImpl->Fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    FImpl->StopFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (FImpl->Fd < 0 || FImpl->StopFd < 0 || !qApp) {
        u3::LogError("TEndSignalWatcher", std::string("no signal descriptor: ") +
                                              std::strerror(errno));
        return;
    }
    u3::SetWaitPulse(&JobPulse);
    try {
        FImpl->Reader = std::thread([impl = FImpl.get()] { impl->Read(); });
    } catch (const std::system_error& e) {
        u3::LogError("TEndSignalWatcher", std::string("no signal reader: ") + e.what());
    }
}

TEndSignalWatcher::~TEndSignalWatcher() {
    u3::SetWaitPulse(nullptr);
    if (FImpl->Reader.joinable()) {
        const uint64_t one = 1;
        (void)!::write(FImpl->StopFd, &one, sizeof one);
        FImpl->Reader.join();
    }
    if (FImpl->StopFd >= 0) ::close(FImpl->StopFd);
    if (FImpl->Fd >= 0) ::close(FImpl->Fd);
}

TSessionEventScope::TSessionEventScope() {
    ++gSessionEvents;
}

TSessionEventScope::~TSessionEventScope() {
    --gSessionEvents;
}

void RequestProgramEnd(const std::string& reason) {
    TEnding& e = Ending();
    u3::AppLogger().Log(1, reason);
    if (e.Requested) return;
    e.Requested = true;
    vcl::SetModalDriver(&e.Driver);
    if (!QCoreApplication::instance()) return;
    // The steps run from the GUI loop, one window at a time, so that each window's own close
    // path has run before the next one is asked.
    e.Steps = new QTimer();
    e.Steps->setInterval(10);
    QObject::connect(e.Steps, &QTimer::timeout, [] { vcl::Guarded(CloseTopWindow); });
    e.Steps->start();
}

}  // namespace e3
