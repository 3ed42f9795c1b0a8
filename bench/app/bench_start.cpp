// Start-up figures on a demo installation, on the offscreen platform.
// - Whole processes, side by side: the program from its start to the login window on screen
//   (login-probe) against a minimal Qt Widgets program that shows one dialog (dialog-probe), one
//   of each in turn per pair; the ratio of each pair, their median and spread. Target: <= 3x.
// - Whole processes, side by side with the Qt program: OK clicked as soon as the login window
//   shows, to the main window on screen, against the Qt program's OK to its second window
//   (target: a median ratio of at most 3), and Cancel there to the process's end (target: under
//   0.3 s), also once the database has opened (the end then closes it); the whole run, from the start through the login window cancelled at once to the
//   process's end, against the Qt program's start through its dialog cancelled to its end
//   (target: a median ratio of at most 1.5); beside it the ratio of the two processes' CPU time
//   (user and system), which a loaded machine disturbs less than their wall time.
// - In this process: from the program's start (application object, session, client half) to the
//   login window, and from the OK click of a correct login to the main window on screen. Target:
//   the login to the main window under 1 s.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BenchPairs.h"
#include "OffscreenScreen.h"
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

// A probe program's run: its start, the moments it printed (the monotonic clock's time in
// nanoseconds, one a line), its end and the CPU time it used (user and system); empty moments
// when it failed.
struct TProbeRun {
    Clock::time_point Start, End;
    std::vector<Clock::time_point> Moments;
    double CpuSeconds = 0;
};

TProbeRun RunProbe(const std::vector<std::string>& argv) {
    TProbeRun run;
    int out[2];
    if (pipe(out) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    run.Start = Clock::now();
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) text.append(buf, size_t(n));
    close(out[0]);
    if (rc != 0) return run;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    run.End = Clock::now();
    run.CpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return run;
    for (std::size_t at = 0; at < text.size();) {
        std::size_t eol = text.find('\n', at);
        if (eol == std::string::npos) eol = text.size();
        run.Moments.push_back(
            Clock::time_point{Clock::duration(std::strtoll(text.c_str() + at, nullptr, 10))});
        at = eol + 1;
    }
    return run;
}

// Seconds from the probe's start to the moment it printed; negative when it failed.
double ProbeSeconds(const std::vector<std::string>& argv) {
    const TProbeRun run = RunProbe(argv);
    return run.Moments.empty() ? -1 : Seconds(run.Start, run.Moments[0]);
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

// Pairs of whole processes, each new: the Qt program's OK to its main window (a dialog
// accepted, a window with a menu, a tree and a table shown) and the program's OK to its main
// window, clicked as soon as the login window shows (the database engine may still load).
// Manual time: the program's. Target: a median ratio of at most 3.
void BM_ProcessLoginToMainWindow(benchmark::State& state) {
    if (Demo().empty()) {
        state.SkipWithError("make-demo failed");
        return;
    }
    const std::vector<std::string> dialog{E3_DIALOG_PROBE, "login"};
    const std::vector<std::string> program{E3_LOGIN_PROBE, Demo() + "/bin/e3admin", "login",
                                           kPassword};
    benchpairs::TPairs pairs;
    for (auto _ : state) {
        const TProbeRun d = RunProbe(dialog);
        const TProbeRun p = RunProbe(program);
        if (d.Moments.size() != 2 || p.Moments.size() != 2) {
            state.SkipWithError("a probe failed");
            return;
        }
        const double ours = Seconds(p.Moments[0], p.Moments[1]);
        pairs.Add(ours, Seconds(d.Moments[0], d.Moments[1]));
        state.SetIterationTime(ours);
    }
    pairs.Report(state, "OK to the main window, new process", "qt_dialog");
}
BENCHMARK(BM_ProcessLoginToMainWindow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// Pairs of whole processes, each new: the login window cancelled as soon as it shows, beside the
// Qt program's dialog cancelled. `wholeRun`: from each process's start to its end, else from
// the cancel to the end (the database engine may still load). Manual time: the program's.
void CancelPairs(benchmark::State& state, bool wholeRun, const char* mode = "cancel") {
    if (Demo().empty()) {
        state.SkipWithError("make-demo failed");
        return;
    }
    const std::vector<std::string> dialog{E3_DIALOG_PROBE};
    const std::vector<std::string> program{E3_LOGIN_PROBE, Demo() + "/bin/e3admin", mode};
    benchpairs::TPairs pairs;
    std::vector<double> cpuOurs, cpuTheirs, cpuRatios;
    for (auto _ : state) {
        const TProbeRun d = RunProbe(dialog);
        const TProbeRun p = RunProbe(program);
        if (d.Moments.size() != 1 || p.Moments.size() != 1) {
            state.SkipWithError("a probe failed");
            return;
        }
        const double ours = Seconds(wholeRun ? p.Start : p.Moments[0], p.End);
        pairs.Add(ours, Seconds(wholeRun ? d.Start : d.Moments[0], d.End));
        state.SetIterationTime(ours);
        cpuOurs.push_back(p.CpuSeconds);
        cpuTheirs.push_back(d.CpuSeconds);
        if (d.CpuSeconds > 0) cpuRatios.push_back(p.CpuSeconds / d.CpuSeconds);
    }
    pairs.Report(state,
                 wholeRun ? "start, cancel at the login window, the process's end"
                          : std::string("cancel at the login window to the process's end (") +
                                mode + ")",
                 "qt_dialog");
    if (!wholeRun || cpuRatios.empty()) return;
    // The whole processes' CPU time: its median ratio, and each pair's.
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    };
    state.counters["cpu_ours_ms"] = median(cpuOurs) * 1e3;
    state.counters["cpu_qt_dialog_ms"] = median(cpuTheirs) * 1e3;
    state.counters["cpu_ratio_median"] = median(cpuRatios);
    std::fprintf(stderr, "CPU time of the same processes\npair  %12s  %12s  ratio\n", "ours ms",
                 "qt_dialog ms");
    for (size_t i = 0; i < cpuOurs.size(); ++i)
        std::fprintf(stderr, "%4zu  %12.3f  %12.3f  %5.2f\n", i + 1, cpuOurs[i] * 1e3,
                     cpuTheirs[i] * 1e3, cpuTheirs[i] > 0 ? cpuOurs[i] / cpuTheirs[i] : 0.0);
}

// Target: under 0.3 s (median).
void BM_ProcessCancelToExit(benchmark::State& state) {
    CancelPairs(state, false);
}
BENCHMARK(BM_ProcessCancelToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

// The same with the database open when the cancel comes: the end closes it.
void BM_ProcessCancelOpenedToExit(benchmark::State& state) {
    CancelPairs(state, false, "cancel-opened");
}
BENCHMARK(BM_ProcessCancelOpenedToExit)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(7);

// Target: a median ratio of at most 1.5.
void BM_ProcessStartToExit(benchmark::State& state) {
    CancelPairs(state, true);
}
BENCHMARK(BM_ProcessStartToExit)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(9);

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
    testsupport::UseOffscreenScreen();
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
