// Start-up figures on a demo installation, on the offscreen platform.
// - Whole processes, side by side: the program from its start to the login window on screen
//   (login-probe) against a minimal Qt Widgets program that shows one dialog (dialog-probe), one
//   of each in turn per pair; the ratio of each pair, their median and spread. Target: <= 3x.
// - In this process: from the program's start (application object, session, client half) to the
//   login window, and from the OK click of a correct login to the main window on screen. Target:
//   the login to the main window under 1 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchPairs.h"
#include "TestSupport.h"
#include "TourDriver.h"
#include "e3Program.h"
#include "e3ProgramRegister.h"
#include "u3Utils.h"
#include "vclPeer.h"

namespace {

using Clock = std::chrono::steady_clock;
const char* const kPassword = "bench-pass";

const std::string& Demo() {
    static testsupport::TempDir dir("e3bench");
    static const std::string root = [] {
        std::string r = dir / "demo";
        std::string cmd = std::string("'") + E3_MAKE_DEMO + "' '" + r + "' --password " +
                          kPassword + " >/dev/null";
        if (std::system(cmd.c_str()) != 0) return std::string();
        return r;
    }();
    return root;
}

double Seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

extern "C" char** environ;

// Runs a probe program to its end and gives the seconds from its start to the moment it
// printed (the monotonic clock's time in nanoseconds on its standard output); negative when
// it failed.
double ProbeSeconds(const std::vector<std::string>& argv) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    const Clock::time_point start = Clock::now();
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    if (rc != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return -1;
    const Clock::time_point shown{Clock::duration(std::strtoll(text.c_str(), nullptr, 10))};
    return Seconds(start, shown);
}

// Pairs of whole processes: the one-dialog Qt program, then the program to its login window.
// Manual time: the program's.
void BM_ProcessStartToLoginWindow(benchmark::State& state) {
    if (Demo().empty()) {
        state.SkipWithError("make-demo failed");
        return;
    }
    const std::vector<std::string> dialog{E3_DIALOG_PROBE};
    const std::vector<std::string> program{E3_LOGIN_PROBE, Demo() + "/bin/e3admin"};
    benchpairs::TPairs pairs;
    for (auto _ : state) {
        const double d = ProbeSeconds(dialog);
        const double p = ProbeSeconds(program);
        if (d <= 0 || p <= 0) {
            state.SkipWithError("a probe failed");
            return;
        }
        pairs.Add(p, d);
        state.SetIterationTime(p);
    }
    pairs.Report(state, "start to the login window", "qt_dialog");
}
BENCHMARK(BM_ProcessStartToLoginWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

void BM_StartToLoginWindow(benchmark::State& state) {
    if (Demo().empty()) {
        state.SkipWithError("make-demo failed");
        return;
    }
    u3::SetExeFileName(Demo() + "/bin/e3admin");
    for (auto _ : state) {
        tour::TScriptedDriver driver;
        Clock::time_point shown;
        driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
            shown = Clock::now();
            login.SetModalResult(vcl::mrCancel);
        };
        vcl::SetModalDriver(&driver);
        const Clock::time_point start = Clock::now();
        e3admin::RunProgram({});
        vcl::SetModalDriver(nullptr);
        state.SetIterationTime(Seconds(start, shown));
    }
}
BENCHMARK(BM_StartToLoginWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_LoginToMainWindow(benchmark::State& state) {
    if (Demo().empty()) {
        state.SkipWithError("make-demo failed");
        return;
    }
    u3::SetExeFileName(Demo() + "/bin/e3admin");
    for (auto _ : state) {
        tour::TScriptedDriver driver;
        Clock::time_point clicked, shown;
        driver.Scripts["FMFrmAccess"] = [&](vcl::TCustomForm& login) {
            tour::Type(vcl::As<vcl::TControl>(tour::Find(&login, "edtPassword")), kPassword);
            clicked = Clock::now();
            tour::Click(vcl::As<vcl::TControl>(tour::Find(&login, "btnOK")));
        };
        driver.Scripts["FormTools"] = [&](vcl::TCustomForm& main) {
            shown = Clock::now();
            main.SetModalResult(vcl::mrCancel);
        };
        vcl::SetModalDriver(&driver);
        e3admin::RunProgram({});
        vcl::SetModalDriver(nullptr);
        state.SetIterationTime(Seconds(clicked, shown));
    }
}
BENCHMARK(BM_LoginToMainWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    // The probes inherit the platform.
    vcl::DefaultToOffscreen();
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
