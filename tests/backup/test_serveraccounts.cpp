// The jobs' server list beside other accounts' processes: the tool runs as the installation's
// account (with root's part, as root's run on another account's installation splits, and without
// it), a server of a third account runs the installation's program, and another program of the
// same name runs as that account elsewhere. Only the installation's program counts: it is stopped
// and started again, exactly once; the other program is left running and never recorded.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "LibDBServers.h"
#include "LibServices.h"
#include "NetSupport.h"
#include "Privileged.h"
#include "Processes.h"
#include "TestSupport.h"
#include "u3Utils.h"

#include <functional>
#include <optional>

namespace {

// A system account of the test's own, made where it is missing; none without root.
std::optional<passwd> TestAccount(const char* name, std::string& why) {
    if (::geteuid() != 0) {
        why = "other accounts need root to be made and used";
        return std::nullopt;
    }
    if (!::getpwnam(name)) {
        const std::string command = std::string("useradd --system --no-create-home --user-group ") +
                                    name + " >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !::getpwnam(name)) {
            why = std::string("useradd could not make the account ") + name;
            return std::nullopt;
        }
    }
    return *::getpwnam(name);
}

// Starts `program` with `args` as `account` in a session of its own, with /dev/null as its
// streams.
pid_t StartAs(const passwd& account, const std::string& program,
              const std::vector<std::string>& args) {
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    const int null = ::open("/dev/null", O_RDWR);
    for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
    ::setsid();
    if (::setgroups(0, nullptr) != 0 ||
        ::setresgid(account.pw_gid, account.pw_gid, account.pw_gid) ||
        ::setresuid(account.pw_uid, account.pw_uid, account.pw_uid))
        ::_exit(127);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
}

std::string ExeOf(pid_t pid) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", ec).string();
}

// A copy of the stand-in plug-in server at `path`, of `owner`, that others may read and run.
void CopyServer(const std::string& path, uid_t owner, gid_t group) {
    std::filesystem::copy_file(PLUGIN_SERVER_PATH, path);
    ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0755), 0);
}

// Runs `work` in a child of this process as `account`: with root's part (the split of root's
// run on another account's installation, for the servers root declared) or plainly as that
// account. Answers what it printed.
std::string AsInstallationAccount(const passwd& account, bool withRootsPart,
                                  const std::function<void(std::ostream&)>& work,
                                  std::vector<platform::TDeclaredServer> declared = {}) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        // What the work says goes out on the standard output: the account's part of a split
        // keeps none of root's other descriptors, and root's part passes its output on.
        if (::dup2(out[1], 1) < 0) ::_exit(125);
        ::close(out[1]);
        if (withRootsPart) {
            platform::SplitFromRoot(account.pw_uid, std::move(declared));
        } else if (::setgroups(0, nullptr) != 0 ||
                   ::setresgid(account.pw_gid, account.pw_gid, account.pw_gid) != 0 ||
                   ::setresuid(account.pw_uid, account.pw_uid, account.pw_uid) != 0) {
            ::_exit(126);
        }
        std::ostringstream said;
        try {
            work(said);
        } catch (const std::exception& e) {
            said << "raised: " << e.what() << "\n";
        }
        const std::string text = said.str();
        (void)!::write(1, text.data(), text.size());
        ::_exit(0);
    }
    ::close(out[1]);
    std::string text;
    char buffer[4096];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        text += "child ended with status " + std::to_string(status) + "\n";
    return text;
}

// The installation's program and the server list as a job reads them: its run state and process.
void SayRunState(std::ostream& said, const std::string& exe) {
    tool::Te3ServerInfo server;
    server.ExePath = exe;
    tool::TProcessTables tables;
    if (!tool::GetProcessTables(tables)) said << "no process tables\n";
    server.DetectRunState(tables);
    said << "state " << int(server.RunState) << " pid "
         << (server.RunState != tool::kRunStopped ? server.ProcessId : 0) << "\n";
}

// The suite's servers for the jobs: the installation's program alone, detected as the server
// list detects it.
void UseSuiteOf(const std::string& exe) {
    tool::SetSuiteServerSource([exe] {
        tool::Te3ServerInfo s;
        s.ExePath = exe;
        tool::TProcessTables tables;
        tool::GetProcessTables(tables);
        s.DetectRunState(tables);
        return tool::TStoppedServerList{{s.RunState, "", s.ExePath, s.ProcessId, {}}};
    });
}

class ServerAccountsTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        auto installation = TestAccount("e3srvinst", why);
        auto third = installation ? TestAccount("e3srvthird", why) : std::nullopt;
        if (!installation || !third) GTEST_SKIP() << why;
        Installation = *installation;
        Third = *third;
        Base = testsupport::MakeTempDir("e3srvaccounts");
        ASSERT_FALSE(Base.empty());
        ASSERT_EQ(::chmod(Base.c_str(), 0755), 0);
        // The installation: its program's folder and program are the third account's (the
        // server runs as that account); its data folder the installation's account's.
        for (const char* dir : {"/bin", "/data", "/srv", "/elsewhere"})
            std::filesystem::create_directory(Base + dir);
        ASSERT_EQ(::chown((Base + "/bin").c_str(), Installation.pw_uid, Installation.pw_gid), 0);
        ASSERT_EQ(::chown((Base + "/data").c_str(), Installation.pw_uid, Installation.pw_gid), 0);
        ASSERT_EQ(::chmod((Base + "/data").c_str(), 0700), 0);
        ASSERT_EQ(::chown((Base + "/srv").c_str(), Third.pw_uid, Third.pw_gid), 0);
        ASSERT_EQ(::chmod((Base + "/srv").c_str(), 0755), 0);
        ASSERT_EQ(::chmod((Base + "/elsewhere").c_str(), 0755), 0);
        u3::SetExeFileName(Base + "/bin/e3admin");
        Exe = Base + "/srv/Patent";
        Port = testsupport::FreePort();
        CopyServer(Exe, Third.pw_uid, Third.pw_gid);
        testsupport::WriteAll(Exe + ".ini", "[General]\nCorbaPort=" + std::to_string(Port) + "\n");
        ASSERT_EQ(::chmod((Exe + ".ini").c_str(), 0644), 0);
        // Another program of the same name: another file, elsewhere, of the same account.
        Other = Base + "/elsewhere/Patent";
        CopyServer(Other, Third.pw_uid, Third.pw_gid);
    }

    void TearDown() override {
        for (const std::string& program : {Exe, Other}) {
            if (program.empty()) continue;
            for (const platform::ProcessInfo& p : platform::Processes().List())
                if (p.path == program) ::kill(static_cast<pid_t>(p.pid), SIGKILL);
        }
        for (pid_t pid : Started) ::waitpid(pid, nullptr, 0);
        if (!Base.empty()) std::filesystem::remove_all(Base);
    }

    // Starts the installation's server and the other program, each as the third account, and
    // waits until the server serves and the other runs its program.
    void StartBoth() {
        Server = StartAs(Third, Exe, {"/a", "/q"});
        Impostor =
            StartAs(Third, Other, {"/a", "/q", "--port", std::to_string(testsupport::FreePort())});
        Started = {Server, Impostor};
        ASSERT_TRUE(testsupport::WaitFor([&] { return testsupport::Accepts(Port); }));
        ASSERT_TRUE(testsupport::WaitFor([&] { return ExeOf(Impostor) == Other; }));
    }

    // The processes that run a program now (as root sees them).
    std::vector<std::uint32_t> Running(const std::string& program) {
        std::vector<std::uint32_t> pids;
        for (const platform::ProcessInfo& p : platform::Processes().List())
            if (p.path == program) pids.push_back(p.pid);
        return pids;
    }

    passwd Installation{};
    passwd Third{};
    std::string Base, Exe, Other;
    int Port = 0;
    pid_t Server = 0, Impostor = 0;
    std::vector<pid_t> Started;
};

}  // namespace

// With root's part the tool learns which process runs the installation's program; the job stops
// exactly it, records exactly it, and starts exactly one again. The program of the same name is
// left running and is never taken for the server.
TEST_F(ServerAccountsTest, AJobStopsAndRestartsExactlyTheInstallationsServerOfAThirdAccount) {
    StartBoth();
    const std::string exe = Exe, other = Other;
    const auto server = static_cast<std::uint32_t>(Server);
    const auto impostor = static_cast<std::uint32_t>(Impostor);
    const std::string said = AsInstallationAccount(Installation, true, [&](std::ostream& out) {
        out << "exe readable " << !ExeOf(static_cast<pid_t>(server)).empty() << "\n";
        SayRunState(out, exe);
        UseSuiteOf(exe);
        tool::TStoppedServerList stopped;
        tool::StopSuiteServers(stopped);
        out << "stopped " << stopped.size();
        for (const tool::TStoppedServer& s : stopped) out << " " << s.ExePath << ":" << s.ProcessId;
        out << "\n";
        out << "server runs " << platform::Processes().IsRunning(server) << "\n";
        out << "other runs " << platform::Processes().IsRunning(impostor) << "\n";
        tool::StartSuiteServers(stopped);
        out << "restarted " << tool::ServerProcessIds(exe).size() << "\n";
    }, {{Exe, "e3srvthird", {"/a", "/q"}}});
    EXPECT_NE(said.find("exe readable 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("state 1 pid " + std::to_string(Server) + "\n"), std::string::npos) << said;
    EXPECT_NE(said.find("stopped 1 " + Exe + ":" + std::to_string(Server) + "\n"),
              std::string::npos)
        << said;
    EXPECT_NE(said.find("server runs 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("other runs 1\n"), std::string::npos) << said;
    EXPECT_NE(said.find("restarted 1\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("raised"), std::string::npos) << said;
    // One copy of the server runs again, as its account, and the other program still runs.
    const std::vector<std::uint32_t> servers = Running(Exe);
    ASSERT_EQ(servers.size(), 1u) << said;
    EXPECT_EQ(platform::ProcessUserName(servers.front()), "e3srvthird");
    EXPECT_EQ(Running(Other), std::vector<std::uint32_t>{static_cast<std::uint32_t>(Impostor)});
}

// Without root's part the tool cannot look at the third account's processes: it takes neither
// for the installation's server, and a job stops and records nothing.
TEST_F(ServerAccountsTest, WithoutRootsPartAnotherAccountsProcessIsNeverTakenByItsName) {
    StartBoth();
    const std::string exe = Exe, record = Base + "/data/dbserver.stopped";
    const std::string said = AsInstallationAccount(Installation, false, [&](std::ostream& out) {
        SayRunState(out, exe);
        UseSuiteOf(exe);
        tool::TStoppedServerList stopped;
        tool::StopSuiteServers(stopped);
        out << "stopped "
            << std::count_if(stopped.begin(), stopped.end(),
                             [](const tool::TStoppedServer& s) { return s.RunState != 0; })
            << "\n";
        out << "record " << std::filesystem::exists(record) << "\n";
    });
    EXPECT_NE(said.find("state 0 pid 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("stopped 0\n"), std::string::npos) << said;
    EXPECT_NE(said.find("record 0\n"), std::string::npos) << said;
    EXPECT_EQ(Running(Exe), std::vector<std::uint32_t>{static_cast<std::uint32_t>(Server)});
    EXPECT_EQ(Running(Other), std::vector<std::uint32_t>{static_cast<std::uint32_t>(Impostor)});
}
