// The factory client against the stand-in plug-in server, run as a real process
// as an application and as a registered service, and against dead and silent ports.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "Fakes.h"
#include "LogCapture.h"
#include "NetSupport.h"
#include "Processes.h"
#include "Services.h"
#include "factory_mtdORBC.h"
#include "u3Clock.h"
#include "u3ProcUtils.h"
#include "u3ServUtils.h"

using namespace tool;

namespace {

// The server answers to this id unless it is started with --repository-id.
const char* const kPluginId = "IDL:FPluginGUIEngineFactory:3.0";

using testsupport::Accepts;
using testsupport::FreePort;
using testsupport::WaitFor;

// The only address form the factory accepts, as the address-form test below shows.
std::string Address(int port) {
    return "inet:localhost:" + std::to_string(port);
}

// A private copy of the server under a unique path, an ini with its port and a session file.
class ServerFixture : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    // The ini, the caption and the service name all derive from this port, so each fixture gets
    // its own.
    int port = FreePort();
    // A private copy lets FindProcessId(exe) match only this test's server.
    std::string exe = dir / "bin/plugin-server";
    // Beside the executable, where the server finds them by itself.
    std::string ini = dir / "bin/plugin-server.ini";
    std::string sessions = dir / "bin/plugin-server.sessions";
    // The port in the caption keeps window lookups to this server.
    std::string caption = "E-MALVORIN Test Server " + std::to_string(port);

    // The ini lines end in CRLF and give the port, the caption as display name, the application
    // name and the program path. The sessions file holds two sessions using "||" line breaks.
    void SetUp() override {
        std::filesystem::create_directories(dir / "bin");
        std::filesystem::copy_file(PLUGIN_SERVER_PATH, exe);
        testsupport::WriteAll(ini, "[General]\r\nCorbaPort=" + std::to_string(port) +
                                       "\r\nServiceDisplayName=" + caption +
                                       "\r\nApplication Name=Test\r\n[Location]\r\nExeName=" + exe +
                                       "\r\n");
        testsupport::WriteAll(sessions,
                              "# id;user info;state;log\n"
                              "s1;Alice||Desk 1;Active;first line||second line\n"
                              "s2;Bob;Idle;bob's log\n");
        // Window captions of this test's server go to a folder of its own.
        setenv("E3_WINDOW_DIR", (dir / "windows").c_str(), 1);
        // The environment variable reaches the started server, while this call points the test's
        // own window lookups at the same folder.
        platform::SetWindowRegistryDir(dir / "windows");
    }
    void TearDown() override {
        // Leave nothing running, whatever happened.
        if (uint32_t pid = u3::FindProcessId(exe)) platform::Processes().RequestClose(pid);
        // Waits until the process is gone, so nothing of this test is left running.
        WaitFor([&] { return u3::FindProcessId(exe) == 0; }, 5000);
        platform::SetWindowRegistryDir("");
    }

    // The list, the log and termination are checked against the two sessions of SetUp; "||" must
    // arrive as CRLF. The second TerminateUser on s1 must fail. A second factory then sees only
    // s2, so the termination holds on the server.
    void CheckSessionsRoundTrip() {
        ASSERT_TRUE(WaitFor([&] { return Accepts(port); }));
        TmtdORBFactory factory(kPluginId, Address(port));
        ASSERT_TRUE(factory.HasFactory());
        Te3ServerUsersInfo list;
        // "Test" becomes every record's ApplicationName.
        factory.GetServerUsersInfo(list, "Test");
        ASSERT_EQ(list.Count(), 2);
        EXPECT_EQ(list.Items(0).UserID, "s1");
        EXPECT_EQ(list.Items(0).UserInfo, "Alice\r\nDesk 1");
        EXPECT_EQ(list.Items(0).ConnState, "Active");
        EXPECT_EQ(list.Items(0).ApplicationName, "Test");
        EXPECT_EQ(list.Items(0).EngineAddress, Address(port));
        EXPECT_EQ(list.Items(0).FactoryRepositoryId, kPluginId);
        EXPECT_EQ(list.Items(1).ConnState, "Idle");
        EXPECT_EQ(factory.GetUserLog("s1"), "first line\r\nsecond line");
        EXPECT_EQ(factory.TerminateUser("s1"), "");
        EXPECT_NE(factory.TerminateUser("s1"), "");
        Te3ServerUsersInfo after;
        TmtdORBFactory again(kPluginId, Address(port));
        again.GetServerUsersInfo(after, "Test");
        ASSERT_EQ(after.Count(), 1);
        EXPECT_EQ(after.Items(0).UserID, "s2");
    }
};

}  // namespace

TEST_F(ServerFixture, AsApplication) {
    // Started the way the services page starts a server: the program and "/a /q" only.
    ASSERT_TRUE(u3::StartExecute(exe, "/a /q", true));
    const uint32_t pid = u3::FindProcessId(exe);
    ASSERT_NE(pid, 0u);
    // Run as an application: its parent is this process, and it shows its caption.
    u3::TStringList parents;
    // Each item names a process by its id and carries its parent's id, read back with ItemNumber.
    u3::GetProcessList(parents, 1);
    const int at = parents.IndexOf(std::to_string(pid));
    ASSERT_GE(at, 0);
    EXPECT_EQ(u3::ItemNumber(parents, at), static_cast<uint64_t>(getpid()));
    // A second start fails while the first copy runs, even when given an explicit ini.
    EXPECT_FALSE(u3::StartExecute(exe, "--ini \"" + ini + "\"", true));  // one copy only
    // The caption comes from ServiceDisplayName in the ini.
    ASSERT_TRUE(WaitFor([&] { return !platform::Processes().FindWindowOwners(caption).empty(); }));

    CheckSessionsRoundTrip();

    // Stopping by caption must end the process and close the port.
    u3::StopExecute(caption, true);
    EXPECT_EQ(u3::FindProcessId(exe), 0u);
    EXPECT_FALSE(Accepts(port));
}

// The registry lives in the temporary folder. The sessions file is moved away from beside the
// program, so the two sessions can only come through --sessions-file.
TEST_F(ServerFixture, AsRegisteredService) {
    platform::ScopedServices registry(platform::MakePosixServices(dir / "services"));
    const std::string name = "EMALVORIN_test" + std::to_string(port) + "_Service";
    const std::string other = dir / "other.sessions";
    std::filesystem::rename(sessions, other);
    const std::string program = exe + " --service --ini " + ini + " --sessions-file " + other;
    EXPECT_FALSE(u3::IsServiceRegistred(name));
    ASSERT_TRUE(u3::StartService(name, caption, program, u3::kStartTypeOnDemand, true));
    EXPECT_TRUE(u3::IsServiceRegistred(name));
    const uint32_t pid = u3::GetServiceProcessId(name);
    ASSERT_NE(pid, 0u);
    EXPECT_EQ(u3::FindProcessId(exe), pid);
    u3::TStringList active;
    // Services are found by a fragment of their program path and filtered to the active ones.
    u3::GetServiceList("bin/plugin-server", active, u3::kServiceActive);
    ASSERT_EQ(active.Count(), 1);
    EXPECT_EQ(active[0], name);

    CheckSessionsRoundTrip();
    // A service shows no window.
    EXPECT_TRUE(platform::Processes().FindWindowOwners(caption).empty());

    u3::StopService(name);
    EXPECT_EQ(u3::GetServiceProcessId(name), 0u);
    EXPECT_EQ(u3::FindProcessId(exe), 0u);
    // Started again without changing anything, it serves again.
    ASSERT_TRUE(u3::StartService(name, "", "", u3::kStartTypeKeep, false));
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }));
    u3::StopService(name);
    EXPECT_EQ(u3::FindProcessId(exe), 0u);
}

// The server gets its port, repository id and single session on the command line. The client binds
// to the file-manager id because the server serves it, while another id gets no factory.
TEST_F(ServerFixture, FileManagerFactoryIsNarrowedByAskingTheServer) {
    const char* fmId = "IDL:FFMGUIEngineFactory:3.0";
    const uint32_t pid =
        platform::Processes().Start(exe, {"--port", std::to_string(port), "--repository-id", fmId,
                                          "--session", "a;b;c;d", "--service"});
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }));
    TmtdORBFactory fm(fmId, Address(port));
    ASSERT_TRUE(fm.HasFactory());
    Te3ServerUsersInfo list;
    fm.GetServerUsersInfo(list, "FM");
    ASSERT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Items(0).FactoryRepositoryId, fmId);

    // An id the server does not serve binds to nothing, after five attempts.
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    TmtdORBFactory other("IDL:SomethingElse:1.0", Address(port));
    EXPECT_FALSE(other.HasFactory());
    EXPECT_EQ(clock.SleepCalls(), 5u);
    platform::Processes().RequestClose(pid);
}

// An unreachable port costs five pauses adding up to 15000 ms. Afterwards the log and terminate
// calls return the error text, and listing sessions leaves the list's earlier record untouched.
TEST(FactoryClient, DeadPortGivesNoFactoryAfterFiveAttempts) {
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    TmtdORBFactory factory(kPluginId, Address(FreePort()));
    EXPECT_FALSE(factory.HasFactory());
    EXPECT_EQ(clock.SleepCalls(), 5u);
    EXPECT_EQ(clock.SleptMs(), 15000u);
    EXPECT_EQ(factory.GetUserLog("x"), "Error: Factory is not created");
    EXPECT_EQ(factory.TerminateUser("x"), "Error: Factory is not created");
    Te3ServerUsersInfo list;
    ParseServerUsersInfo(list, "UserID=other,USER_INFO_END", "Other", "id", "addr");
    factory.GetServerUsersInfo(list, "App");
    EXPECT_EQ(list.Count(), 1);
}

TEST(FactoryClient, BadAddressGivesNoFactory) {
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    TmtdORBFactory factory(kPluginId, "inet:localhost:notaport");
    EXPECT_FALSE(factory.HasFactory());
    EXPECT_EQ(factory.TerminateUser("x"), kFactoryNotCreated);
}

// A malformed address fails without a single pause, and BindError says why. A well-formed address
// with nobody listening leaves BindError empty.
TEST(FactoryClient, AnAddressThatCannotBeReadFailsAtOnceAndSaysWhy) {
    for (const char* address : {"inet:localhost:notaport", "", "localhost:5000", "inet:a b:1",
                                "inet:localhost:70000", "inet:localhost:"}) {
        u3::TFakeClock clock;
        u3::TClockGuard guard(clock);
        TmtdORBFactory factory(kPluginId, address);
        EXPECT_FALSE(factory.HasFactory()) << address;
        EXPECT_EQ(clock.SleepCalls(), 0u) << address;
        EXPECT_EQ(factory.BindError(), std::string("Cannot bind ") + kPluginId +
                                           ": the address \"" + address +
                                           "\" is not of the form inet:<host>:<port>");
        EXPECT_EQ(factory.GetUserLog("x"), kFactoryNotCreated);
    }
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    TmtdORBFactory dead(kPluginId, Address(FreePort()));
    EXPECT_EQ(dead.BindError(), "");
}

TEST(FactoryClient, SilentPeerHitsTheCallTimeoutInsteadOfHanging) {
    // A socket that takes connections (the kernel completes them) but never answers.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel choose a free port, which getsockname reads back.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(listen(fd, 16), 0);
    socklen_t len = sizeof a;
    getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    const int port = ntohs(a.sin_port);

    // A call that must open its connection runs under the connect time-out.
    SetOrbTimeouts(300, 200);
    u3::TFakeClock clock;
    u3::TClockGuard guard(clock);
    TmtdORBFactory factory(kPluginId, Address(port));
    EXPECT_FALSE(factory.HasFactory());
    EXPECT_EQ(clock.SleepCalls(), 5u);
    close(fd);
}

// Each set of arguments gives the server no usable port: a missing ini, an ini without CorbaPort,
// port 0, a port above 65535, or an unknown option. The server must end, and the port is never
// opened.
TEST_F(ServerFixture, ServerWithoutPortOrIniEndsAtOnce) {
    auto& procs = platform::Processes();
    testsupport::WriteAll(dir / "noport.ini", "[General]\nApplication Name=x\n");
    for (std::vector<std::string> args :
         {std::vector<std::string>{"--ini", dir / "missing.ini"},
          std::vector<std::string>{"--ini", dir / "noport.ini"},
          std::vector<std::string>{"--port", "0"}, std::vector<std::string>{"--port", "99999"},
          std::vector<std::string>{"--bogus"}}) {
        // The ini is removed before every start, so the server cannot fall back to the ini beside
        // it.
        std::filesystem::remove(ini);  // no ini beside the program either
        const uint32_t pid = procs.Start(exe, args);
        EXPECT_TRUE(WaitFor([&] { return !procs.IsRunning(pid); })) << args[0];
    }
    EXPECT_FALSE(Accepts(port));
}

TEST_F(ServerFixture, LogsLargerThanTheOrbDefaultMessageSizeArrive) {
    // Every 1000th character gets a rotating letter, so a shifted or cut transfer does not compare
    // equal.
    std::string big(3 * 1024 * 1024, 'x');
    for (size_t i = 0; i < big.size(); i += 1000) big[i] = static_cast<char>('a' + (i / 1000) % 26);
    testsupport::WriteAll(sessions, "big;User;Active;" + big + "\n");
    // With --service only, the server reads the ini and sessions file beside it.
    const uint32_t pid = platform::Processes().Start(exe, {"--service"});
    ASSERT_TRUE(WaitFor([&] { return Accepts(port); }));
    TmtdORBFactory factory(kPluginId, Address(port));
    ASSERT_TRUE(factory.HasFactory());
    EXPECT_EQ(factory.GetUserLog("big"), big);
    platform::Processes().RequestClose(pid);
}
