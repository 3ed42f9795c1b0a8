// The administration program: installation set-up, application module, start-up block.
#include "e3Program.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <grp.h>
#include <link.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <climits>
#include <optional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "GUIUser.h"
#include "LibDBJobScope.h"
#include "Privileged.h"
#include "Processes.h"
#include "Services.h"
#include "d3Database.h"
#include "d3Schema.h"
#include "e3ClientForm.h"
#include "g3Paths.h"
#include "g3ProgramMain.h"
#include "g3TranslatorEngine.h"
#include "u3Logger.h"
#include "u3Utils.h"
#include "vclForms.h"

extern char** environ;
// Where root's database engine writes its log (e3EngineLibraries.cpp).
extern "C" void e3SetEngineLogFile(const char* file);

namespace e3admin {

namespace {

// A folder that another account may change: the folder and who may change it, in English and
// in Portuguese.
struct TChangeable {
    std::string Folder;
    std::string WhoEn;
    std::string WhoPt;
};

// Who besides root may change `path` (the folder or file itself, or a folder on its way that
// may be renamed or replaced): none where nobody may. A group counts unless it is root's own group
// and has no members.
std::optional<TChangeable> OthersWhoMayChange(const std::string& path) {
    char real[PATH_MAX];
    if (!::realpath(path.c_str(), real)) return std::nullopt;
    const std::string full = real;
    for (std::size_t at = 0; at < full.size();) {
        const std::size_t next = full.find('/', at + 1);
        std::string walked = full.substr(0, next == std::string::npos ? full.size() : next);
        if (walked.empty()) walked = "/";
        at = next == std::string::npos ? full.size() : next;
        struct stat st {};
        if (::lstat(walked.c_str(), &st) != 0) return std::nullopt;
        const bool last = at >= full.size();
        // Root's entries of a sticky folder on the way may not be renamed by others.
        const bool keeps = !last && (st.st_mode & S_ISVTX) != 0;
        if (st.st_uid != 0) {
            const passwd* pw = ::getpwuid(st.st_uid);
            const std::string name = pw ? std::string(pw->pw_name) : std::to_string(st.st_uid);
            return TChangeable{walked, "its owner " + name, "o seu dono " + name};
        }
        if ((st.st_mode & S_IWOTH) && !keeps)
            return TChangeable{walked, "every account", "qualquer conta"};
        if ((st.st_mode & S_IWGRP) && !keeps) {
            const group* gr = ::getgrgid(st.st_gid);
            const bool rootAlone = st.st_gid == 0 && (!gr || !gr->gr_mem || !gr->gr_mem[0]);
            const std::string name = gr ? std::string(gr->gr_name) : std::to_string(st.st_gid);
            if (!rootAlone) return TChangeable{walked, "the group " + name, "o grupo " + name};
        }
    }
    return std::nullopt;
}

// The first folder of the installation that the jobs write (or that holds its program or
// configuration) and another account may change; none where nobody else may change any of them.
// Only the configuration's folder names are read, once that folder is known to be root's alone.
std::optional<TChangeable> ChangeableFolder() {
    const std::string installation = g3::GetApplHome();
    for (const std::string& folder :
         {installation, installation + "/config", installation + "/bin"})
        if (auto found = OthersWhoMayChange(folder)) return found;
    const std::string config = g3::GetConfigFileName();
    std::vector<std::string> folders = {g3::GetApplHome(), g3::GetDataDir(),
                                        g3::GetDataDir() + "db", g3::GetDataDir() + "firebird-lock",
                                        g3::GetTempDir(), g3::GetDataDir() + "services",
                                        g3::GetLogDir()};
    for (const char* key : {"Backup", "Export", "Import", "ServiceStateDir"}) {
        const std::string named = g3::NativePath(u3::ReadIniString(config, "Location", key, ""));
        if (!named.empty()) folders.push_back(named);
    }
    d3::DatabaseSettings::Get().LoadAccount(config);
    for (const std::string& database : {d3::DatabaseSettings::Get().ProductionDatabaseName,
                                        d3::DatabaseSettings::Get().DemoDatabaseName})
        if (!database.empty()) folders.push_back(u3::ExtractFilePath(database));
    for (const std::string& folder : folders)
        if (auto found = OthersWhoMayChange(folder)) return found;
    return std::nullopt;
}

// Why root's run refuses this installation, in English and in Portuguese (the installation's
// own dictionary and language are not read from folders another account may change); empty
// where it does not.
std::string& InstallationRefusal() {
    static std::string why;
    return why;
}

// The servers root's part may start and stop for another account (platform::TDeclaredServer):
// the file beside the start-up configuration, root's alone like it.
std::string DeclaredServersFile() {
    return u3::ChangeFileExt(g3::GetConfigFileName(), ".servers");
}

std::string RefusalText(const TChangeable& c) {
    return "Root does not work on an installation that another account may change: the folder " +
           c.Folder + " may be changed by " + c.WhoEn +
           ". Give the installation an account of its own (its folders belong to that account "
           "and to the group of the accounts that run the tool; make-demo --account makes a "
           "demo installation so), and start the tool as root again: it then works as that "
           "account.\r\n\r\nO root n\u00e3o trabalha numa instala\u00e7\u00e3o que outra "
           "conta pode alterar: a pasta " +
           c.Folder + " pode ser alterada por " + c.WhoPt +
           ". D\u00ea \u00e0 instala\u00e7\u00e3o uma conta pr\u00f3pria (as suas pastas "
           "pertencem a essa conta e ao grupo das contas que usam a ferramenta; make-demo "
           "--account faz assim uma instala\u00e7\u00e3o de demonstra\u00e7\u00e3o) e inicie "
           "de novo a ferramenta como root: ela trabalha ent\u00e3o como essa conta.";
}

// What root runs and reads before it knows the installation: the program's own file, the
// modules it loads from beside it, its start-up configuration and the declared servers beside
// that, with every folder above them. The first that another account could change, and who.
std::optional<TChangeable> ChangeableProgramFile() {
    const std::string program = u3::GetExeFileName();
    std::vector<std::string> files = {program};
    const std::string module = u3::ExtractFilePath(program) + "e3corba.so";
    const std::string config = g3::GetConfigFileName();
    for (const std::string& file : {module, config, DeclaredServersFile()}) {
        struct stat st {};
        // One that is not there: its folder, which nobody else may change, is checked instead.
        files.push_back(::lstat(file.c_str(), &st) == 0 ? file : u3::ExtractFilePath(file));
    }
    for (const std::string& file : files)
        if (auto found = OthersWhoMayChange(file)) return found;
    return std::nullopt;
}

std::string ProgramRefusalText(const TChangeable& c) {
    return "Root does not run a program that another account may change: " + c.Folder +
           " may be changed by " + c.WhoEn +
           ". Install the program where only root may change it: its folder bin (e3admin and "
           "e3corba.so) and its folder config (e3admin.conf, whose [Location] APPL_HOME names "
           "the installation, and e3admin.servers) in a folder of root's that nobody else may "
           "write (make-demo <installation> --account <account>:<group> --prefix <folder> "
           "installs a demo so), and start it from there.\r\n\r\nO root n\u00e3o executa um "
           "programa que outra conta pode alterar: " +
           c.Folder + " pode ser alterado por " + c.WhoPt +
           ". Instale o programa onde s\u00f3 o root pode alter\u00e1-lo: a sua pasta bin "
           "(e3admin e e3corba.so) e a sua pasta config (e3admin.conf, cujo [Location] "
           "APPL_HOME nomeia a instala\u00e7\u00e3o, e e3admin.servers) numa pasta do root que "
           "mais ningu\u00e9m pode escrever, e inicie-o a partir da\u00ed.";
}

std::string UnknownAccountText(const std::string& folder, uid_t owner) {
    const std::string number = std::to_string(owner);
    return "The installation's folder " + folder + " belongs to the user number " + number +
           ", which is no account of this system: root does not work on it. Give the folder to "
           "the installation's account (or make that account again with the number " + number +
           "), and start the tool again.\r\n\r\nA pasta " + folder +
           " da instala\u00e7\u00e3o pertence ao utilizador n\u00famero " + number +
           ", que n\u00e3o \u00e9 uma conta deste sistema: o root n\u00e3o trabalha nela. "
           "D\u00ea a pasta \u00e0 conta da instala\u00e7\u00e3o (ou crie de novo essa conta "
           "com o n\u00famero " + number + ") e inicie de novo a ferramenta.";
}

// Root's own run starts from a short list of its environment: the display, the accessibility
// bus, the language, the account's names and the tool's own settings (E3*); the system's PATH.
// Nothing else reaches what it loads (no QT_PLUGIN_PATH, LD_*, FIREBIRD*).
void KeepAllowedEnvironment() {
    static constexpr std::string_view kKept[] = {
        "DISPLAY=", "WAYLAND_DISPLAY=", "XAUTHORITY=", "XDG_RUNTIME_DIR=",
        "DBUS_SESSION_BUS_ADDRESS=", "AT_SPI_BUS_ADDRESS=", "QT_ACCESSIBILITY=",
        "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=", "QT_QPA_PLATFORM=", "QT_SCALE_FACTOR=", "LANG=",
        "LANGUAGE=", "LC_", "HOME=", "USER=", "LOGNAME=", "SHELL=", "TERM=", "SUDO_UID=",
        "SUDO_GID=", "SUDO_USER=", "E3"};
    std::vector<std::string> kept;
    for (char** e = environ; e && *e; ++e) {
        const std::string_view v(*e);
        for (std::string_view k : kKept)
            if (v.rfind(k, 0) == 0 && v.find('=') != std::string_view::npos) {
                kept.emplace_back(v);
                break;
            }
    }
    char path[1024];
    const std::size_t n = ::confstr(_CS_PATH, path, sizeof path);
    ::clearenv();
    ::setenv("PATH", n > 0 && n <= sizeof path ? path : "/usr/bin:/bin", 1);
    for (const std::string& e : kept) {
        const std::size_t eq = e.find('=');
        ::setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
    }
}

}  // namespace

void SplitFromRootForInstallation() {
    if (::geteuid() != 0) return;
    KeepAllowedEnvironment();
    // Nothing of the installation is read before the program, its modules and its start-up
    // configuration are known to be root's alone.
    if (const std::optional<TChangeable> found = ChangeableProgramFile()) {
        InstallationRefusal() = ProgramRefusalText(*found);
        return;
    }
    const std::string installation = g3::GetApplHome();
    const std::optional<uid_t> account = platform::InstallationAccount(installation);
    if (!account) return;
    if (!platform::LookUpAccount(*account)) {
        InstallationRefusal() = UnknownAccountText(installation + "/data", *account);
        return;
    }
    std::vector<platform::TDeclaredServer> servers;
    try {
        servers = platform::ReadDeclaredServers(DeclaredServersFile());
    } catch (const std::exception& e) {
        InstallationRefusal() =
            std::string("Root does not start servers that another account may declare: ") +
            e.what() + ".\r\n\r\nO root n\u00e3o inicia servidores que outra conta pode "
            "declarar: " + e.what() + ".";
        return;
    }
    platform::SplitFromRoot(*account, std::move(servers));
}

void PrepareEnvironment() {
    // Root works by itself only on an installation nobody else may change; on any other it
    // refuses to log in, saying why, and touches nothing of it.
    if (::geteuid() == 0 && InstallationRefusal().empty())
        if (const std::optional<TChangeable> found = ChangeableFolder())
            InstallationRefusal() = RefusalText(*found);
    if (!InstallationRefusal().empty()) {
        std::fprintf(stderr, "%s\n", InstallationRefusal().c_str());
        return;
    }
    u3::AppLogger().SetFileName(u3::ChangeFileExt(u3::GetExeFileName(), "_ext.log"));
    u3::AppLogger().SetLevel(2);
    // Root's engine writes its log in the installation's log folder (root's alone here), never in
    // the database server's.
    if (::geteuid() == 0) e3SetEngineLogFile((g3::GetLogDir() + "firebird.log").c_str());
    // One lock folder for every process of this installation that opens its databases.
    d3::PrepareEmbeddedEngine(g3::GetDataDir() + "firebird-lock");
}

void PrepareInstallation() {
    PrepareEnvironment();
    if (!InstallationRefusal().empty()) return;
    const std::string config = g3::GetConfigFileName();
    tool::ShareJobFilesWithGroup();
    d3::DatabaseSettings::Get().LoadAccount(config);
    // The service registry of the plug-in servers lives with the installation unless the
    // environment names another one.
    const char* env = std::getenv("E3_SERVICE_DIR");
    if (!env || !*env)
        platform::SetServiceStateDir(g3::NativePath(u3::ReadIniString(
            config, "Location", "ServiceStateDir", g3::GetDataDir() + "services")));
}

namespace {

// How long the end of a process may take from the moment its windows are gone: the session's
// end, the database engine's shutdown and the connecting worker's end together.
constexpr int kEndBoundMs = 10000;

// Ends the process when its end has not finished within the bound (an engine that waits for ever
// for a process killed inside it, a session end that hangs in the database): the log says so and
// the process exits without what is left. Armed once the run is over; disarmed when it goes,
// without waiting for its thread, which ends on its own once woken.
class TEndWatchdog {
public:
    explicit TEndWatchdog(int ms) : FState(std::make_shared<TState>()) {
        try {
            std::thread([state = FState, ms] { state->Watch(ms); }).detach();
        } catch (const std::system_error& e) {
            u3::LogError("RunProgram", std::string("no watch over the end: ") + e.what());
        }
    }
    ~TEndWatchdog() {
        {
            std::lock_guard<std::mutex> g(FState->Lock);
            FState->Disarmed = true;
        }
        FState->Wake.notify_all();
    }
    TEndWatchdog(const TEndWatchdog&) = delete;
    TEndWatchdog& operator=(const TEndWatchdog&) = delete;
    // The exit code the process ends with (the run's, once known; 0 before).
    void SetExitCode(int rc) { FState->ExitCode = rc; }

private:
    struct TState {
        std::mutex Lock;
        std::condition_variable Wake;
        bool Disarmed = false;
        std::atomic<int> ExitCode{0};

        void Watch(int ms) {
            std::unique_lock<std::mutex> g(Lock);
            if (Wake.wait_for(g, std::chrono::milliseconds(ms), [this] { return Disarmed; }))
                return;
            u3::LogError("RunProgram", "The end of the program did not finish within " +
                                           std::to_string(ms / 1000) +
                                           " s; the process ends without the rest of it");
            std::fflush(nullptr);
            std::_Exit(ExitCode.load());
        }
    };
    std::shared_ptr<TState> FState;
};

// Every library the process has loaded (the database engine and its plug-ins among them) stays
// mapped until the process ends. The engine's shutdown would otherwise unload it, which runs its
// static clean-up: every block of its memory pools is given back to the system one at a time,
// each a change of the address space that every processor must take note of, most of the
// shutdown's time once the engine's files are closed and worth nothing in a process that ends.
// Only for an engine that has loaded and has nothing under way: its shutdown then closes its
// databases and removes its files in the lock folder itself (an engine still loading when it is
// shut down leaves its trace files to that clean-up).
void KeepLoadedLibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            if (info->dlpi_name && info->dlpi_name[0] == '/')
                static_cast<std::vector<std::string>*>(data)->emplace_back(info->dlpi_name);
            return 0;
        },
        &names);
    // The handles are kept: each holds its library as well.
    for (const std::string& name : names)
        (void)dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// The process's exit once the database engine has ended completely (its threads ended, its
// databases closed, its files in the lock folder gone): what the static clean-up still does is
// give memory back and unload libraries, which the system does at once as the process ends. The
// standard streams are flushed (the logs are written line by line) and the process ends without
// it. The first of the exit handlers registered before it: those registered after (what the
// program's main made after the run) have run.
void EndWithoutStaticCleanUp(int status, void*) {
    std::fflush(nullptr);
    std::_Exit(status);
}

// The end of the database engine in a process that ends, once the session is gone. A database the
// session left opening (its connecting worker still running) is let finish first and closes
// itself, so that the engine's shutdown has no connection to break off (an opening that has not
// ended within half the bound is broken off); then the engine shuts down: its threads end and its
// files in the lock folder go, so that nothing of it runs while the process ends.
void EndDatabaseEngine(int rc) {
    if (tool::ConnectWorkersRunning() > 0)
        u3::AppLogger().Log(2, "The database engine ends once the database being opened has "
                               "closed");
    const bool opened = tool::WaitForConnectWorkers(kEndBoundMs / 2);
    if (opened) KeepLoadedLibraries();
    const bool down = d3::ShutdownEngine(kEndBoundMs);
    if (down && opened) {
        // Nothing of the engine is left but its memory.
        (void)::on_exit(&EndWithoutStaticCleanUp, nullptr);
        return;
    }
    // The shutdown broke the opening off: its worker has closed its database and ends now. The
    // engine's files its shutdown did not reach (an engine still loading then) go when its
    // library is unloaded, with the process's static clean-up.
    if (down && tool::WaitForConnectWorkers(kEndBoundMs)) return;
    // The engine does not end: the process ends without its static clean-up rather than pull
    // the engine from under its threads. The logs are written line by line, so nothing is lost.
    u3::LogError("RunProgram", "The database engine did not end; the process ends without it");
    std::fflush(nullptr);
    std::_Exit(rc);
}

// What StartProgram began for the run that follows.
struct TStart {
    bool Begun = false;
    std::string Failure;  // why the application module could not be made
};

TStart& Start() {
    static TStart start;
    return start;
}

}  // namespace

void StartProgram(const std::vector<std::string>& args, bool processEndsAfter) {
    TStart& start = Start();
    if (start.Begun) return;
    PrepareInstallation();
    if (!InstallationRefusal().empty()) {
        start.Begun = true;
        start.Failure = InstallationRefusal();
        return;
    }
    g3::InstallTranslationEngine(args);
    start.Begun = true;
    start.Failure.clear();
    try {
        tool::CreateApplicationModule(processEndsAfter);
        // The database engine loads and the database opens on a thread of their own while the
        // windows are built; the login window takes the connection when it needs it.
        tool::Session()->BeginConnect();
    } catch (const std::exception& e) {
        start.Failure = e.what();
    }
}

int RunProgram(const std::vector<std::string>& args, bool processEndsAfter) {
    StartProgram(args, processEndsAfter);
    // The classes that text forms name, registered beside the start when the program's main
    // began them there (BeginRegisterProgramParts): waited for here, before anything is built.
    e3::RegisterClientClasses();
    TStart& start = Start();
    start.Begun = false;  // a next run in this process starts again
    int rc = 1;
    std::unique_ptr<TEndWatchdog> watchdog;
    const auto endBegins = [&] {
        if (processEndsAfter && !watchdog) watchdog = std::make_unique<TEndWatchdog>(kEndBoundMs);
    };
    if (!InstallationRefusal().empty()) {
        // No session, no window of the installation: the refusal in a plain message box.
        vcl::TMessageBoxRequest box;
        box.Title = "Cobaltrine Server Manager";
        box.Text = InstallationRefusal();
        box.Buttons = {"OK"};
        vcl::Guarded([&] { vcl::ModalDriver().MessageBox(box); });
        InstallationRefusal().clear();  // a next run in this process looks again
        return 1;
    }
    try {
        if (!start.Failure.empty()) throw std::runtime_error(start.Failure);
        rc = e3::ProgramMain(*tool::Session(), args, endBegins);
    } catch (const std::exception& e) {
        u3::LogError("RunProgram", e.what());
    }
    endBegins();
    if (watchdog) watchdog->SetExitCode(rc);
    tool::FreeApplicationModule();
    if (processEndsAfter) EndDatabaseEngine(rc);
    return rc;
}

}  // namespace e3admin
