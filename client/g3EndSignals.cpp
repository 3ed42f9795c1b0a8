#include "g3EndSignals.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cerrno>
#include <cstring>
#include <signal.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include "u3Logger.h"
#include "vclForms.h"
#include "vclPeer.h"

namespace e3 {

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

// While the end runs, every modal surface asked for returns at once, as closed without a choice.
class TEndingDriver : public vcl::IModalDriver {
public:
    int RunModal(vcl::TCustomForm&) override { return vcl::mrCancel; }
    int MessageBox(vcl::TMessageBoxRequest&) override { return -1; }
    bool OpenFileDialog(vcl::TFileDialogRequest&) override { return false; }
    bool SaveFileDialog(vcl::TFileDialogRequest&) override { return false; }
    bool BrowseFolder(std::string&, const std::string&) override { return false; }
    int PopupMenu(const std::vector<std::string>&, int, int) override { return -1; }
};

// The state of a requested end: its driver and the closing steps.
struct TEnding {
    bool Requested = false;
    TEndingDriver Driver;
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
    QSocketNotifier* Notifier = nullptr;
};

TEndSignalWatcher::TEndSignalWatcher() : FImpl(std::make_unique<TImpl>()) {
    const sigset_t set = EndSignalSet();
    FImpl->Fd = signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (FImpl->Fd < 0) {
        u3::LogError("TEndSignalWatcher", std::string("no signal descriptor: ") +
                                              std::strerror(errno));
        return;
    }
    FImpl->Notifier = new QSocketNotifier(FImpl->Fd, QSocketNotifier::Read);
    const int fd = FImpl->Fd;
    QObject::connect(FImpl->Notifier, &QSocketNotifier::activated, [fd] {
        signalfd_siginfo info;
        while (::read(fd, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
            RequestProgramEnd(std::string("The program ends on ") + SignalName(info.ssi_signo) +
                              " from process " + std::to_string(info.ssi_pid));
    });
}

TEndSignalWatcher::~TEndSignalWatcher() {
    delete FImpl->Notifier;
    if (FImpl->Fd >= 0) ::close(FImpl->Fd);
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
