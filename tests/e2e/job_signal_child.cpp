// A child of the signal tests: the program on a demo installation, on the offscreen platform,
// with a scripted user who backs the demo database up and restores that backup, run as the
// program itself runs (its end signals blocked and read by their watcher). What the user saw is
// written to a report file: "restore starts" just before Start is pressed for the restore, and
// at the end "notice: <text>" for the notice last painted on a window while the restore ran,
// "painted during the job: <count>", "painted while the restore wrote: <count>" (paints while
// the restore's temporary database was there), the windows shown ("shown: <name>"), the
// message boxes ("message: <text>"), the windows left open after their script ("left open:
// <name>") and "ended <exit code>". On an X display with
// E3_NOTICE_SHOTS naming a folder, a thread of its own looks at the screen as the X server shows
// it while the restore runs, saves the first picture that shows the notice there as
// "<folder>/notice-on-screen.png" and reports "on screen while the restore wrote: <0 or 1>".
// The first paint of the notice while the restore writes is reported at once ("notice painted
// while the restore writes"), so that whoever holds the restore knows when to let it go on.
//
//   e2e_job_signal_child <installation> <password> <report file>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QWindow>

#include <QImage>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>
#include <fstream>
#include <string>

#include "OffscreenScreen.h"
#include "PageJourneys.h"
#ifdef E3_SCREEN_GRAB
#include "ScreenGrab.h"
#endif
#include "TourDriver.h"
#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "g3EndSignals.h"
#include "u3Utils.h"
#include "vclPeer.h"

namespace {

// The paints of the end signal's notice while the job runs, and its text then.
class TNoticePaints : public QObject {
public:
    bool InJob = false;
    int Count = 0;
    int WhileRestoring = 0;
    std::string DatabaseFolder;
    std::string Text;
    std::ofstream* Report = nullptr;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (InJob && e->type() == QEvent::Paint &&
            o->objectName() == QLatin1String(e3::kEndSignalNoticeName))
            if (auto* label = qobject_cast<QLabel*>(o)) {
                ++Count;
                Text = label->text().toStdString();
                if (RestoreRuns() && ++WhileRestoring == 1 && Report)
                    *Report << "notice painted while the restore writes" << std::endl;
            }
        return false;
    }
    // The restore's temporary database is in a private folder of the job in the database
    // folder.
    bool RestoreRuns() const {
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(DatabaseFolder, ec)) {
            if (e.path().filename().string().rfind(".e3restore-", 0) != 0) continue;
            std::error_code inner;
            for (const auto& f : std::filesystem::directory_iterator(e.path(), inner))
                if (f.path().filename().string().rfind(".e3job-restoring", 0) == 0) return true;
        }
        return false;
    }
};

#ifdef E3_SCREEN_GRAB
// The notice's background on the screen (its label fills itself with it).
constexpr std::uint32_t kNoticeColour = 0xFFF4C0;

// Looks at the X screen while the restore runs until it shows the notice.
class TScreenWatch {
public:
    TScreenWatch(const TNoticePaints& paints, std::string folder)
        : FPaints(paints), FFolder(std::move(folder)) {}
    ~TScreenWatch() { Stop(); }
    void Start() {
        FThread = std::thread([this] { Run(); });
    }
    void Stop() {
        FStop = true;
        if (FThread.joinable()) FThread.join();
    }
    bool Seen() const { return FSeen; }

private:
    void Run() {
        e2e::TXScreen screen;
        std::vector<std::uint32_t> pixels;
        int width = 0, height = 0;
        while (!FStop && !FSeen && screen.Ok()) {
            if (FPaints.RestoreRuns() && screen.Grab(pixels, width, height)) {
                std::size_t notice = 0;
                for (std::uint32_t p : pixels) notice += p == kNoticeColour;
                // A strip across the window's foot, taken while the restore still wrote.
                if (notice > 2000 && FPaints.RestoreRuns()) {
                    QImage shot(width, height, QImage::Format_RGB32);
                    for (int y = 0; y < height; ++y)
                        for (int x = 0; x < width; ++x)
                            shot.setPixel(x, y,
                                          0xFF000000u | pixels[static_cast<std::size_t>(y) *
                                                                   static_cast<std::size_t>(width) +
                                                               static_cast<std::size_t>(x)]);
                    std::filesystem::create_directories(FFolder);
                    shot.save(QString::fromStdString(FFolder + "/notice-on-screen.png"));
                    FSeen = true;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    const TNoticePaints& FPaints;
    std::string FFolder;
    std::thread FThread;
    std::atomic<bool> FStop{false}, FSeen{false};
};
#else
// Without Xlib nothing looks at the screen.
class TScreenWatch {
public:
    TScreenWatch(const TNoticePaints&, std::string) {}
    void Start() {}
    void Stop() {}
    bool Seen() const { return false; }
};
#endif

vcl::TControl* Ctl(vcl::TComponent* root, const std::string& name) {
    return vcl::As<vcl::TControl>(tour::Find(root, name));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: e2e_job_signal_child <installation> <password> <report>\n");
        return 2;
    }
    const std::string root = argv[1], password = argv[2];
    e3::BlockEndSignals();
    testsupport::UseOffscreenScreen();
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    e3::TEndSignalWatcher endSignals;
    TNoticePaints paints;
    paints.DatabaseFolder = root + "/data/db";
    app.installEventFilter(&paints);
    std::ofstream report(argv[3]);
    const char* shots = std::getenv("E3_NOTICE_SHOTS");
    std::unique_ptr<TScreenWatch> watch;
    if (shots && *shots && std::getenv("DISPLAY"))
        watch = std::make_unique<TScreenWatch>(paints, shots);
    paints.Report = &report;

    tour::TScriptedDriver driver;
    driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
        tour::Type(Ctl(&login, "edtPassword"), password);
        tour::Click(Ctl(&login, "btnOK"));
    };
    bool restoring = false;
    driver.Scripts["FormLog"] = [&](vcl::TCustomForm& log) {
        if (!restoring) {  // the backup of the demo database, then Close
            tour::Click(Ctl(&log, "rbDemo"));
            tour::Click(Ctl(&log, "spbStart"));
            tour::Click(Ctl(&log, "spbClose"));
            return;
        }
        // The user presses Start on the window as the screen shows it: the window's server has
        // shown it (a window the job's thread has not yet seen shown is not painted until the
        // job ends, as it runs on that thread). At most a minute.
        QWidget* window = log.PeerIfAny();
        const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        while (window && !(window->windowHandle() && window->windowHandle()->isExposed()) &&
               std::chrono::steady_clock::now() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        report << "restore starts" << std::endl;
        if (watch) watch->Start();
        paints.InJob = true;
        tour::Click(Ctl(&log, "spbStart"));
        paints.InJob = false;
        // The window stays open: the end asked for closes it.
    };
    driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
        e3::journeys::ShowPage(main, 1);
        vcl::TComponent* page = tour::Find(&main, "FormBackup");
        if (!page) return;
        tour::Click(Ctl(page, "spbBackup"));
        e3::journeys::ClickGridCell(Ctl(page, "sdgBackupList"), 0, 0);
        restoring = true;
        tour::Click(Ctl(page, "spbRestore"));
    };
    u3::SetExeFileName(root + "/bin/e3admin");
    vcl::SetModalDriver(&driver);
    const int rc = e3admin::RunProgram({}, true);
    if (watch) {
        watch->Stop();
        report << "on screen while the restore wrote: " << (watch->Seen() ? 1 : 0) << "\n";
    }
    // How far the user got: the windows in the order they showed, the message boxes answered,
    // the windows that stayed open after their script.
    for (const std::string& shown : driver.Shown) report << "shown: " << shown << "\n";
    for (const auto& m : driver.Messages) report << "message: " << m.Text << "\n";
    for (const std::string& left : driver.LeftOpen) report << "left open: " << left << "\n";
    report << "notice: " << paints.Text << "\npainted during the job: " << paints.Count
           << "\npainted while the restore wrote: " << paints.WhileRestoring << "\nended " << rc << std::endl;
    return rc;
}
