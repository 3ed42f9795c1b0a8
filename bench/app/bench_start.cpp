// Start-up figures on a demo installation: from the program's start (application object,
// session, client half) to the login window on screen, and from the OK click of a correct login
// to the main window on screen. Each round runs the whole program once, in this process, on the
// offscreen platform. Target: each under 1 s.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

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
    vcl::DefaultToOffscreen();
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
