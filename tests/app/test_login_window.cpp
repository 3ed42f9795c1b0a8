// An instance of the tool left at its login window, in a process of its own (this program
// started with --login-window <installation>), beside the jobs of the test's process: it gives
// the connection it opened early up when a job needs the database alone, and opens it again
// when its user logs in; logged in, it keeps it, and the job refused names it.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>

#include "AppTestEnv.h"
#include "DatabaseSupport.h"
#include "LibDBBackup.h"
#include "LibDBServers.h"
#include "g3ClientConsts.h"

extern char** environ;

namespace apptest {

int RunLoginWindowChild(const std::string& root) {
    u3::SetExeFileName(root + "/bin/e3admin");
    tool::TExampleApplication app;
    g3::SetServerApplication(&app);
    {
        tool::TUser session;
        g3test::TFakeClient client(session);
        client.Init();
        client.Raise("FMFrmAccess_OnShow");
        // Once its early connection is open, the window waits for its user; a connection held
        // up by a stopped process says whom it waits for.
        if (const std::string holders = session.WaitForConnection(); !holders.empty())
            std::cout << "waits for " << holders << std::endl;
        else
            std::cout << (session.FinishConnect() ? "shown" : "no connection") << std::endl;
        for (std::string line; std::getline(std::cin, line);) {
            if (line == "login") {
                client.Raise("FMFrmAccess_btnOK_OnClick", {{"edtUsername.Text", "Administrator"},
                                                           {"edtPassword.Text", ""}});
                std::cout << "modal result " << client.Properties["FMFrmAccess.Modalresult"]
                          << std::endl;
            } else if (line == "cancel") {
                client.Raise("FMFrmAccess_OnKeyDown", {{"Key", "27"}});
                std::cout << "modal result " << client.Properties["FMFrmAccess.ModalResult"]
                          << std::endl;
            } else if (line == "message") {
                std::string text = client.Messages.empty() ? "" : client.Messages.back();
                for (char& c : text)
                    if (c == '\r' || c == '\n') c = ' ';
                std::cout << text << std::endl;
            } else if (line == "count") {
                std::cout << testsupport::Count(session.Connection(),
                                                "SELECT COUNT(*) FROM LOCKINFO")
                          << std::endl;
            }
        }
        client.Raise(g3::client::OnClientDone);
    }
    g3::SetServerApplication(nullptr);
    return 0;
}

namespace {

// The instance at its login window, driven line by line; it ends when its input closes.
class TLoginWindow {
public:
    explicit TLoginWindow(const std::string& root) {
        int in[2], out[2];
        if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string mode = "--login-window", at = root;
        char* argv[] = {self.data(), mode.data(), at.data(), nullptr};
        if (::posix_spawn(&FPid, self.c_str(), &actions, nullptr, argv, environ) != 0) FPid = 0;
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        FIn = in[1];
        FOut = out[0];
    }
    ~TLoginWindow() {
        ::close(FIn);
        if (FPid > 0) ::waitpid(FPid, nullptr, 0);
        ::close(FOut);
    }
    pid_t Pid() const { return FPid; }

    // Its next line; "lost" when it ended or said nothing for minutes.
    std::string Line() {
        for (;;) {
            if (const std::size_t end = FRead.find('\n'); end != std::string::npos) {
                const std::string line = FRead.substr(0, end);
                FRead.erase(0, end + 1);
                return line;
            }
            pollfd p{FOut, POLLIN, 0};
            char buf[256];
            const ssize_t n = ::poll(&p, 1, 240000) == 1 ? ::read(FOut, buf, sizeof buf) : 0;
            if (n <= 0) return "lost";
            FRead.append(buf, static_cast<std::size_t>(n));
        }
    }
    std::string Do(const std::string& command) {
        const std::string line = command + "\n";
        if (::write(FIn, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return "lost";
        return Line();
    }

private:
    pid_t FPid = 0;
    int FIn = -1, FOut = -1;
    std::string FRead;
};

TEST_F(AppTest, ALoginWindowLeftOpenInAnotherProcessBlocksNoJob) {
    tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    struct TServersBack {
        ~TServersBack() { tool::SetSuiteServerSource(nullptr); }
    } serversBack;
    const d3::DatabaseSettings& account = d3::DatabaseSettings::Get();
    RequireLogin(Production, false);
    const std::string insert = "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', 'a')";
    for (int id : {1, 2, 3}) Exec(Production, insert, {{"I", id}});
    const std::string backup = Root + "/data/b.prod.bk";
    std::string result;
    tool::BackupDatabase(Production, account.UserName, account.Password, backup, false, result);
    Exec(Production, insert, {{"I", 4}});
    Start();  // the installation's configuration (this process's own session stays unused)

    TLoginWindow other(Root);
    ASSERT_GT(other.Pid(), 0);
    ASSERT_EQ(other.Line(), "shown");
    // The restore asks the instance at its login window to give the database up, and runs.
    tool::RestoreDatabase(backup, account.UserName, account.Password, Production, nullptr);
    EXPECT_EQ(testsupport::Count(Production, "SELECT COUNT(*) FROM LOCKINFO"), 3);
    // Its user logs in: the database, the restored one, opens again.
    EXPECT_EQ(other.Do("login"), "modal result 1");
    EXPECT_EQ(other.Do("count"), "3");

    // Logged in, it keeps the database: a job is refused, naming it as an administrator knows it.
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    try {
        tool::RestoreDatabase(backup, account.UserName, account.Password, Production, nullptr);
        ADD_FAILURE() << "the restore ran beside an instance that is logged in";
    } catch (const std::exception& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr(
                                  "is in use by another instance of the tool (process " +
                                  std::to_string(other.Pid()) + ", account " + user->pw_name +
                                  "). "))
            << e.what();
    }
    Exec(Production, insert, {{"I", 5}});
    EXPECT_EQ(other.Do("count"), "4");
}

// Waits until the process is stopped (the signal is delivered on its own time).
bool StoppedNow(pid_t pid) {
    for (int i = 0; i < 30000; ++i) {
        if (d3::ProcessStopped(pid)) return true;
        ::usleep(10000);
    }
    return false;
}

// An instance stopped (SIGSTOP) while it is logged in holds what the engine needs of the
// database: another instance's login says whom it waits for instead of waiting in silence, and
// its Cancel loses nothing.
TEST_F(AppTest, ALoginBesideAStoppedInstanceSaysWhomItWaitsFor) {
    RequireLogin(Production, false);
    Exec(Production, "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (1, 'T', 'a')");
    Start();
    TLoginWindow stopped(Root);
    ASSERT_GT(stopped.Pid(), 0);
    ASSERT_EQ(stopped.Line(), "shown");
    ASSERT_EQ(stopped.Do("login"), "modal result 1");
    ASSERT_EQ(::kill(stopped.Pid(), SIGSTOP), 0);
    ASSERT_TRUE(StoppedNow(stopped.Pid()));
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string named = "another instance of the tool (process " +
                              std::to_string(stopped.Pid()) + ", account " + user->pw_name +
                              ", which does not answer)";
    {
        TLoginWindow waiting(Root);
        ASSERT_GT(waiting.Pid(), 0);
        EXPECT_EQ(waiting.Line(), "waits for " + named);
        // Its OK says so in a message, and the window stays.
        EXPECT_EQ(waiting.Do("login"), "modal result ");
        EXPECT_THAT(waiting.Do("message"),
                    ::testing::HasSubstr("cannot be opened while " + named + " holds it"));
        EXPECT_EQ(waiting.Do("cancel"), "modal result 2");
        ASSERT_EQ(::kill(stopped.Pid(), SIGCONT), 0);
    }
    // The stopped one goes on with what it had.
    EXPECT_EQ(stopped.Do("count"), "1");
}

}  // namespace

}  // namespace apptest
