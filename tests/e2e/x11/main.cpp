// Test main of the X runner of the journeys: starts Xvfb on a free display, runs the program on
// the xcb platform, and sends every click and key of the journeys through the X server (XTest).
// Without Xvfb every test is skipped with the reason; "--scale <n>" runs at n times the size,
// "--screen <width>x<height>" gives the X server's screen another size than 2400x1800.
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "JourneyRunner.h"
#include "OffscreenScreen.h"
#include "PageJourneys.h"
#include "XServer.h"
#include "e3ProgramRegister.h"
#include "vclPeer.h"

namespace {

// The end signals (a user's, or timeout's) end the runner and its X server at once. They are
// blocked in every thread and read by one of their own: the embedded database engine, once
// loaded, would take SIGTERM and SIGINT for itself and leave the run going.
void EndOnSignals(e2e::TXServer& server) {
    static sigset_t set;
    sigemptyset(&set);
    for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&set, sig);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([&server] {
        int sig = 0;
        if (sigwait(&set, &sig) != 0) return;
        std::fprintf(stderr, "x11 runner: ended by signal %d\n", sig);
        server.Stop();
        std::_Exit(128 + sig);
    }).detach();
}

}  // namespace

int main(int argc, char** argv) {
    e2e::TXServer server;
    // Before any other thread, which inherits the mask.
    EndOnSignals(server);
    bool listing = false;
    int width = 2400, height = 1800;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            ::setenv("QT_SCALE_FACTOR", argv[i + 1], 1);
        if (std::strcmp(argv[i], "--screen") == 0 && i + 1 < argc &&
            std::sscanf(argv[i + 1], "%dx%d", &width, &height) != 2)
            return 2;
        if (std::strncmp(argv[i], "--gtest_list_tests", 18) == 0) listing = true;
    }
    const std::string xvfb = e2e::TXServer::FindXvfb();
    if (listing) {
        e2e::Runner().SkipReason = "listing only";
    } else if (xvfb.empty()) {
        e2e::Runner().SkipReason =
            "Xvfb is not installed (scripts/setup installs it): the X runner does not run here";
    } else if (!server.Start(xvfb, width, height)) {
        std::fprintf(stderr, "x11 runner: %s\n", server.Error.c_str());
        return 1;
    }
    if (e2e::Runner().SkipReason.empty()) {
        ::setenv("DISPLAY", server.Display().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    } else {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        testsupport::UseOffscreenScreen();
    }
    vcl::TQApplication app(argc, argv);
    e3admin::RegisterProgramParts();
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<e2e::TXTestInput> input;
    if (e2e::Runner().SkipReason.empty()) {
        input = std::make_unique<e2e::TXTestInput>(server.Display());
        if (!input->Ok()) {
            std::fprintf(stderr, "x11 runner: no XTest on %s\n", server.Display().c_str());
            return 1;
        }
        tour::SetInput(input.get());
        e3::journeys::BusyPointerProbe() = [&input](const std::function<void()>& act) {
            return input->BusyWhile(act);
        };
        std::printf("x11 runner: Xvfb on %s\n", server.Display().c_str());
    }
    e2e::Runner().Name = e2e::RunnerName("x11");
    const int rc = RUN_ALL_TESTS();
    tour::SetInput(nullptr);
    e3::journeys::BusyPointerProbe() = nullptr;
    return rc;
}
