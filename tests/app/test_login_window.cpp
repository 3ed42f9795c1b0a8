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

#include <algorithm>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>

#include "AppTestEnv.h"
#include "DatabaseSupport.h"
#include "HoldingProgram.h"
#include "LibDBBackup.h"
#include "LibDBJobScope.h"
#include "LibDBServers.h"
#include "JobReport.h"
#include "LibDBJobs.h"
#include "MachineDatabaseServer.h"
#include "SmallFileSystem.h"
#include "System.h"
#include "g3ClientConsts.h"
#include "g3LangFront.h"
#include "g3TranslatorEngine.h"

extern char** environ;

namespace apptest {

namespace {

// A text on one line: its line breaks written " | ".
std::string OneLine(std::string text) {
    for (const char* brk : {"\r\n", "\n\r", "\r", "\n"})
        for (std::size_t at; (at = text.find(brk)) != std::string::npos;)
            text.replace(at, std::strlen(brk), " | ");
    return text;
}

// The system as it is, but every folder has a terabyte free.
class TAmpleRoom : public platform::ISystem {
public:
    explicit TAmpleRoom(std::shared_ptr<platform::ISystem> real) : FReal(std::move(real)) {}
    bool ElevationKnown() override { return FReal->ElevationKnown(); }
    bool IsElevated() override { return FReal->IsElevated(); }
    bool DiskSpace(const std::string&, uint64_t& freeBytes, uint64_t& totalBytes) override {
        freeBytes = totalBytes = std::uint64_t{1} << 40;
        return true;
    }
    bool IsFixedDrive(const std::string& path) override { return FReal->IsFixedDrive(path); }
    uint64_t FreeMemory() override { return FReal->FreeMemory(); }
    uint64_t TotalMemory() override { return FReal->TotalMemory(); }
    std::string HostName() override { return FReal->HostName(); }
    std::string HostAddress() override { return FReal->HostAddress(); }
    std::string UserName() override { return FReal->UserName(); }
    std::string UserDomain() override { return FReal->UserDomain(); }
    std::string TempPath() override { return FReal->TempPath(); }

private:
    std::shared_ptr<platform::ISystem> FReal;
};

}  // namespace

int RunLoginWindowChild(const std::string& root) {
    u3::SetExeFileName(root + "/bin/e3admin");
    // The session's words in the language of the installation, as the program has them.
    g3::InstallTranslationEngine();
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
            } else if (line == "login said") {
                // A login that is refused: what its message box says.
                client.Messages.clear();
                client.Raise("FMFrmAccess_btnOK_OnClick", {{"edtUsername.Text", "Administrator"},
                                                           {"edtPassword.Text", ""}});
                std::cout << OneLine(client.Messages.empty()
                                         ? std::string("no message")
                                         : u3::GetPipeField(client.Messages.back(), 1, ""))
                          << std::endl;
            } else if (line == "restore" || line == "backup") {
                // The log window's jobs, as the session reports them.
                const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
                tool::TDatabaseJob job;
                job.DatabaseFile = root + "/data/prod.fdb";
                job.KindSuffix = ".prod";
                job.BackupDirectory = root + "/data/backups/";
                job.BackupFile = root + "/data/b.prod.bk";
                job.UserName = db.UserName;
                job.Password = db.Password;
                job.LocalDir = [&session] { return session.TempDir(); };
                std::filesystem::create_directories(job.BackupDirectory);
                tool::TSessionReport report(session);
                const tool::TJobOutcome outcome = line == "restore"
                                                      ? tool::RunRestoreJob(job, report)
                                                      : tool::RunBackupJob(job, report);
                std::cout << OneLine(outcome.Message) << std::endl;
            } else if (line == "compact") {
                const d3::DatabaseSettings& db = d3::DatabaseSettings::Get();
                tool::TSessionReport report(session);
                try {
                    tool::CompressDatabase(root + "/data/prod.fdb", db.UserName, db.Password,
                                           &report);
                    std::cout << "compacted" << std::endl;
                } catch (const std::exception& e) {
                    std::cout << OneLine(e.what()) << std::endl;
                }
            } else if (line == "room") {
                // From now on every folder reports room enough for any job (as a folder does that
                // fills between a job's look at it and its work).
                platform::SetSystem(std::make_shared<TAmpleRoom>(platform::MakePosixSystem()));
                std::cout << "ok" << std::endl;
            } else if (line == "empty") {
                // The emptying dialog, answered "Yes".
                session.BackupState().PendingResultMessage.clear();
                client.MessageAnswers = {0};
                client.Raise("FormEmptyDB_sbtnOk_OnClick", {{"rbtneVUK.Checked", "1"}});
                std::cout << OneLine(session.BackupState().PendingResultMessage) << std::endl;
            }
        }
        client.Raise(g3::client::OnClientDone);
    }
    g3::SetServerApplication(nullptr);
    app.DoneLanguages();
    g3::DoneMultiLanguage();
    g3::SetTranslator(nullptr);
    return 0;
}

namespace {

// The jobs of the test's process find none of the suite's servers to stop, as long as it lives.
class TNoSuiteServers {
public:
    TNoSuiteServers() {
        tool::SetSuiteServerSource([] { return tool::TStoppedServerList{}; });
    }
    ~TNoSuiteServers() { tool::SetSuiteServerSource(nullptr); }
    TNoSuiteServers(const TNoSuiteServers&) = delete;
    TNoSuiteServers& operator=(const TNoSuiteServers&) = delete;
};

// A backup of `database` as the suite's account into `file`.
void BackUp(const std::string& database, const std::string& file) {
    const d3::DatabaseSettings& account = d3::DatabaseSettings::Get();
    std::string made;
    tool::BackupDatabase(database, account.UserName, account.Password, file, false, made);
}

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
        // In a process group of its own: stopped, it is no stopped member of the group of the
        // test's runner, which the kernel ends (SIGHUP, then SIGCONT) when that group is left
        // without a parent outside it (the shell that started the runner ended meanwhile).
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup(&attr, 0);
        if (::posix_spawn(&FPid, self.c_str(), &actions, &attr, argv, environ) != 0) FPid = 0;
        posix_spawnattr_destroy(&attr);
        posix_spawn_file_actions_destroy(&actions);
        ::close(in[0]);
        ::close(out[1]);
        FIn = in[1];
        FOut = out[0];
    }
    ~TLoginWindow() {
        ::close(FIn);
        if (FPid > 0 && !FCollected) ::waitpid(FPid, nullptr, 0);
        ::close(FOut);
    }
    pid_t Pid() const { return FPid; }

    // Killed and left uncollected (a zombie) until Collect.
    bool KillUncollected() {
        if (::kill(FPid, SIGKILL) != 0) return false;
        for (int i = 0; i < 30000; ++i) {
            if (d3::ProcessNotAnswering(FPid) && !d3::ProcessStopped(FPid)) return true;
            ::usleep(10000);
        }
        return false;
    }
    void Collect() {
        if (FPid > 0 && !FCollected) ::waitpid(FPid, nullptr, 0);
        FCollected = true;
    }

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
    // Its answer to the command; "lost" when it has ended (the write's SIGPIPE is taken here,
    // not by the test's process).
    std::string Do(const std::string& command) {
        const std::string line = command + "\n";
        sigset_t pipe, before;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe, &before);
        const bool written =
            ::write(FIn, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        const timespec now{0, 0};
        while (!written && ::sigtimedwait(&pipe, nullptr, &now) == SIGPIPE) {
        }
        ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
        return written ? Line() : "lost";
    }

private:
    pid_t FPid = 0;
    bool FCollected = false;
    int FIn = -1, FOut = -1;
    std::string FRead;
};

TEST_F(AppTest, ALoginWindowLeftOpenInAnotherProcessBlocksNoJob) {
    const TNoSuiteServers servers;
    const d3::DatabaseSettings& account = d3::DatabaseSettings::Get();
    RequireLogin(Production, false);
    const std::string insert = "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', 'a')";
    for (int id : {1, 2, 3}) Exec(Production, insert, {{"I", id}});
    const std::string backup = Root + "/data/b.prod.bk";
    BackUp(Production, backup);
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
// its Cancel loses nothing. One that ends while it is stopped (killed) and is not yet collected by
// its parent holds on in the engine's lock table: it is named as ended as long, and once collected
// the login goes on.
TEST_F(AppTest, ALoginBesideAStoppedInstanceSaysWhomItWaitsFor) {
    RequireLogin(Production, false);
    Exec(Production, "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (1, 'T', 'a')");
    Start();
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    for (const bool ends : {false, true}) {
        SCOPED_TRACE(ends ? "the holder ends uncollected" : "the holder goes on");
        TLoginWindow stopped(Root);
        ASSERT_GT(stopped.Pid(), 0);
        ASSERT_EQ(stopped.Line(), "shown");
        ASSERT_EQ(stopped.Do("login"), "modal result 1");
        ASSERT_EQ(::kill(stopped.Pid(), SIGSTOP), 0);
        ASSERT_TRUE(StoppedNow(stopped.Pid()));
        const std::string named = "another instance of the tool (process " +
                                  std::to_string(stopped.Pid()) + ", account " + user->pw_name +
                                  ", which does not answer)";
        TLoginWindow waiting(Root);
        ASSERT_GT(waiting.Pid(), 0);
        EXPECT_EQ(waiting.Line(), "waits for " + named);
        if (ends) ASSERT_TRUE(stopped.KillUncollected());
        // Its OK says so in a message, and the window stays; an ended one is named as ended.
        const std::string now =
            ends ? "another instance of the tool (process " + std::to_string(stopped.Pid()) +
                       ", account " + user->pw_name +
                       ", which has ended (its parent has not yet collected it))"
                 : named;
        EXPECT_EQ(waiting.Do("login"), "modal result ");
        EXPECT_THAT(waiting.Do("message"),
                    ::testing::HasSubstr("cannot be opened while " + now + " holds it"));
        if (ends) {
            // Collected, it is gone from the lock table: the login goes on with what was
            // written.
            stopped.Collect();
            EXPECT_EQ(waiting.Do("login"), "modal result 1");
            EXPECT_EQ(waiting.Do("count"), "1");
        } else {
            EXPECT_EQ(waiting.Do("cancel"), "modal result 2");
            ASSERT_EQ(::kill(stopped.Pid(), SIGCONT), 0);
            // The stopped one goes on with what it had.
            EXPECT_EQ(stopped.Do("count"), "1");
        }
    }
}

#ifdef E3_LANG_APP_DICT
// In a Portuguese session every refusal of a database job and of a login says its whole message
// in Portuguese: the heading and the reason, with the holder as an administrator knows it. The
// session is an instance in a process of its own; this process holds the database (a job that
// has it alone, or a connection).
TEST_F(AppTest, APortugueseSessionsRefusalsAreWhollyPortuguese) {
    const TNoSuiteServers servers;
    RequireLogin(Production, false);
    BackUp(Production, Root + "/data/b.prod.bk");
    StartInPortuguese();
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string here = "(processo " + std::to_string(::getpid()) + ", conta " +
                             user->pw_name + ")";
    TLoginWindow other(Root);
    ASSERT_GT(other.Pid(), 0);
    ASSERT_EQ(other.Line(), "shown");
    const struct {
        const char* What;
        const char* Command;
        bool JobHolds;  // this process's job has the database alone (else a connection of it)
        std::vector<std::string> Said;
    } cases[] = {
        {"a login during a restore", "login said", true,
         {"Erro de banco de dados: não foi possível conectar ao banco de dados.",
          "O banco de dados " + Production +
              " está ocupado por uma tarefa de banco de dados de outro processo (uma "
              "restauração, uma compactação ou um esvaziamento): outra instância da ferramenta " +
              here + ". Tente novamente quando ela tiver terminado."}},
        {"a backup during a restore", "backup", true,
         {"Ocorreu um erro ao fazer o backup do banco de dados: ",
          "está ocupado por uma tarefa de banco de dados de outro processo"}},
        {"a restore", "restore", false,
         {"Ocorreu um erro ao restaurar o banco de dados: O banco de dados " + Production +
          " está em uso; quem o usa: outra instância da ferramenta " + here +
          ". A tarefa precisa dele só para si: tente novamente quando ele for fechado lá"}},
        {"a compaction", "compact", false,
         {"O banco de dados " + Production +
          " está em uso; quem o usa: outra instância da ferramenta " + here}},
        {"an emptying", "empty", false,
         {"Ocorreu um erro ao esvaziar o banco de dados de produção: O banco de dados " +
          Production + " está em uso; quem o usa: outra instância da ferramenta " + here}},
    };
    // The words of the English texts that no Portuguese one holds.
    const char* const english[] = {"database", "Database", "process ", "account", "another",
                                   "instance", "job", "Try again", "in use", "held", "Error"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        std::string said;
        if (c.JobHolds) {
            tool::TDBJobScope job({}, {Production});
            said = other.Do(c.Command);
        } else {
            d3::TLocalDataSet connection;
            connection.DatabaseName = Production;
            ASSERT_TRUE(connection.Connect());
            said = other.Do(c.Command);
            connection.Disconnect();
        }
        for (const std::string& part : c.Said) EXPECT_THAT(said, ::testing::HasSubstr(part));
        for (const char* word : english) EXPECT_EQ(said.find(word), std::string::npos) << word;
    }
}

// The words of the engine's own messages, and the tool's English words, that no answer of a
// Portuguese session holds; and no Portuguese preposition stands before an article it takes in
// (pelo, pela, no, na, do, da), and no sentence ends in "..".
void ExpectWhollyPortuguese(const std::string& said) {
    const char* const english[] = {
        // the engine's
        "I/O error", "\"lock\"", "operation for file", "already opened", "engine instance",
        "incompatible", "consistency check", "Firebird", "Error while", "No space left",
        "Resource temporarily", "unavailable", "Unknown database error", "gds",
        "free disk space", "exhausted", "Exiting before completion", "due to",
        // the tool's
        "database", "Database", "process ", "account", "another", "instance", "job",
        "Try again", "in use", "held", "Error", "the program", "which does not answer"};
    for (const char* word : english) EXPECT_EQ(said.find(word), std::string::npos) << word;
    for (const char* uncontracted : {" por o ", " por a ", " em o ", " em a ", " de o "})
        EXPECT_EQ(said.find(uncontracted), std::string::npos) << uncontracted;
    for (std::size_t at = said.find(".."); at != std::string::npos; at = said.find("..", at + 2))
        EXPECT_EQ(said.compare(at, 3, "..."), 0) << "a sentence ends in \"..\"";
}

// Beside each kind of program that holds the database a Portuguese session answers a login and
// every database job in Portuguese alone: what the engine says of the held file is said in the
// tool's words (its own text goes to the log), the holder named as an administrator knows it.
// The holders: an engine in its default mode (isql-fb), the engine's backup program (gbak,
// stopped at its output), an instance of the tool that does not answer (stopped), a program that
// holds the database through a shared mapping alone, and the machine's database server with the
// database open for a client (where the server may be used: E3_SERVER_TESTS=1 or CI).
TEST_F(AppTest, APortugueseSessionBesideEachHolderSaysNoEnglishWord) {
    if (::access(testsupport::kIsqlProgram, X_OK) != 0 || ::access("/usr/bin/gbak", X_OK) != 0)
        GTEST_SKIP() << "isql-fb and gbak are not installed (firebird3.0-utils)";
    const TNoSuiteServers servers;
    const d3::DatabaseSettings& account = d3::DatabaseSettings::Get();
    RequireLogin(Production, false);
    // Rows enough that the engine's backup program writes more than its pipe holds.
    for (int id = 1; id <= 200; ++id)
        Exec(Production,
             "INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES (:I, 'T', "
             "'" + std::string(200, 'a') + "')",
             {{"I", id}});
    BackUp(Production, Root + "/data/b.prod.bk");
    StartInPortuguese();
    const passwd* user = ::getpwuid(::geteuid());
    ASSERT_NE(user, nullptr);
    const std::string lock = Root + "/holder-lock";
    std::filesystem::create_directories(lock);
    const std::vector<std::string> commands = {"login said", "backup", "restore", "compact",
                                               "empty"};
    enum class TKind { Isql, Gbak, StoppedInstance, Mapping, DatabaseServer };
    const struct {
        const char* What;
        TKind Kind;
        const char* Program;  // as the answers name it
        // The commands whose answers name the holder (the others are answered in Portuguese
        // too, but need not name it: a login beside a mere mapping or the server opens).
        std::vector<std::string> Naming;
    } holders[] = {
        {"an engine in its default mode (isql-fb)", TKind::Isql, testsupport::kIsqlProgram,
         commands},
        {"the engine's backup program (gbak)", TKind::Gbak, "/usr/bin/gbak", commands},
        {"an instance of the tool that does not answer", TKind::StoppedInstance, nullptr,
         commands},
        {"a program that holds it through a shared mapping alone", TKind::Mapping,
         E3_MAP_HOLDER, {"restore", "compact", "empty"}},
        {"the database server", TKind::DatabaseServer, nullptr,
         {"backup", "restore", "compact", "empty"}},
    };
    for (const auto& h : holders) {
        SCOPED_TRACE(h.What);
        std::unique_ptr<testsupport::THoldingProgram> program;
        std::unique_ptr<TLoginWindow> stopped, loggedIn;
        std::unique_ptr<testsupport::TMachineDatabaseServer> server;
        d3::FbAttachment serverClient;
        std::string named;
        if (h.Kind == TKind::DatabaseServer) {
            server = std::make_unique<testsupport::TMachineDatabaseServer>();
            if (!server->Why().empty()) {
                std::cout << "[ SKIPPED  ] the database server's row: " << server->Why()
                          << std::endl;
                continue;
            }
            // The server's account reaches the database (its folders let it through, the file
            // is its own), and the suite's account is the server's too.
            for (const std::string& folder : {Root, Root + "/data"})
                ::chmod(folder.c_str(), 0711);
            ASSERT_EQ(::chown(Production.c_str(), server->Uid(), server->Gid()), 0);
            const std::string scratch = Root + "/server-account";
            std::filesystem::create_directories(scratch);
            ASSERT_EQ(::chown(scratch.c_str(), server->Uid(), server->Gid()), 0);
            ASSERT_EQ(server->MakeAccount(scratch, account.UserName, account.Password), "");
            serverClient.Attach("localhost:" + Production, account.UserName, account.Password);
            // The server holds the file from its client's attach on.
            long pid = 0;
            ASSERT_TRUE(testsupport::WaitFor(
                [&] {
                    const d3::TFileHolders seen = d3::FileHoldersOf(Production);
                    pid = seen.Pids.empty() ? 0 : seen.Pids.front();
                    return pid != 0;
                },
                240000));
            const passwd* fb = ::getpwuid(server->Uid());
            ASSERT_NE(fb, nullptr);
            named = "programa " +
                    std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe")
                        .string() +
                    " (processo " + std::to_string(pid) + ", conta " + fb->pw_name + ")";
        } else if (h.Kind == TKind::StoppedInstance) {
            stopped = std::make_unique<TLoginWindow>(Root);
            ASSERT_GT(stopped->Pid(), 0);
            ASSERT_EQ(stopped->Line(), "shown");
            ASSERT_EQ(stopped->Do("login"), "modal result 1");
            ASSERT_EQ(::kill(stopped->Pid(), SIGSTOP), 0);
            ASSERT_TRUE(StoppedNow(stopped->Pid()));
            named = "outra inst\u00e2ncia da ferramenta (processo " +
                    std::to_string(stopped->Pid()) + ", conta " + user->pw_name +
                    ", que n\u00e3o responde)";
            // A login beside it waits, and says for whom.
            {
                TLoginWindow waiting(Root);
                ASSERT_GT(waiting.Pid(), 0);
                EXPECT_EQ(waiting.Line(), "waits for " + named);
                const std::string said = waiting.Do("login said");
                EXPECT_THAT(said, ::testing::HasSubstr(named));
                ExpectWhollyPortuguese(said);
                waiting.Do("cancel");
                // Its connection still waits: it ends once the holder goes on.
                ASSERT_EQ(::kill(stopped->Pid(), SIGCONT), 0);
            }
            // The jobs are asked of an instance that logged in before the holder stopped again
            // (a connection made beside it waits as long as it is stopped).
            loggedIn = std::make_unique<TLoginWindow>(Root);
            ASSERT_GT(loggedIn->Pid(), 0);
            ASSERT_EQ(loggedIn->Line(), "shown");
            ASSERT_EQ(loggedIn->Do("login"), "modal result 1");
            ASSERT_EQ(::kill(stopped->Pid(), SIGSTOP), 0);
            ASSERT_TRUE(StoppedNow(stopped->Pid()));
        } else {
            std::vector<std::string> args =
                h.Kind == TKind::Isql ? testsupport::IsqlArgs(Production)
                : h.Kind == TKind::Gbak
                    ? std::vector<std::string>{h.Program, "-b", "-user", account.UserName,
                                               "-password", account.Password, Production,
                                               "stdout"}
                    : std::vector<std::string>{h.Program, Production};
            program =
                std::make_unique<testsupport::THoldingProgram>(args, lock, h.Kind == TKind::Gbak);
            ASSERT_TRUE(program->Holds(Production)) << h.Program << " does not hold it";
            named = std::string("programa ") + h.Program + " (processo " +
                    std::to_string(program->Pid()) + ", conta " + user->pw_name + ")";
        }
        std::unique_ptr<TLoginWindow> fresh;
        if (!loggedIn) {
            fresh = std::make_unique<TLoginWindow>(Root);
            ASSERT_GT(fresh->Pid(), 0);
            // Beside a mere mapping the database opens; so it does beside the server, which
            // shares it.
            EXPECT_EQ(fresh->Line(), h.Kind == TKind::Mapping || h.Kind == TKind::DatabaseServer
                                         ? "shown"
                                         : "no connection");
        }
        TLoginWindow& other = loggedIn ? *loggedIn : *fresh;
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            // Beside a holder that does not answer the login is above; beside a mere mapping
            // the login would open the database, and the jobs are asked at the login window.
            if ((loggedIn || h.Kind == TKind::Mapping) && command == "login said") continue;
            const std::string said = other.Do(command);
            if (std::find(h.Naming.begin(), h.Naming.end(), command) != h.Naming.end())
                EXPECT_THAT(said, ::testing::HasSubstr(named));
            ExpectWhollyPortuguese(said);
        }
        if (stopped) ASSERT_EQ(::kill(stopped->Pid(), SIGCONT), 0);
        serverClient.Detach();
    }
    // The engine's own words are in the log.
    EXPECT_THAT(testsupport::ReadAll(Root + "/bin/e3admin_ext.log"),
                ::testing::HasSubstr("already opened"));
}

// An emptying whose database's folder fills while it works (the folder had room when the job
// looked) says so in Portuguese alone.
TEST_F(AppTest, APortugueseEmptyingOnAFullFolderSaysNoEnglishWord) {
    const TNoSuiteServers servers;
    testsupport::TSmallFileSystem small(Root + "/small", "size=64m");
    if (!small.Why().empty()) GTEST_SKIP() << small.Why();
    Production = Root + "/small/prod.fdb";
    std::filesystem::copy_file(TemplateDatabase(), Production);
    {
        d3::TLocalDataSet db;
        db.DatabaseName = Production;
        ASSERT_TRUE(db.Connect()) << db.LastConnectError();
        ASSERT_TRUE(db.ExecSQL("UPDATE EUSERS SET UDISABLED = 1 WHERE UID = 0"));
        for (int id = 1; id <= 2000; ++id)
            ASSERT_TRUE(db.ExecSQL("INSERT INTO LOCKINFO (ID_LOCKINFO, LI_NAME, LI_ATTR) VALUES "
                                   "(:I, 'T', '" + std::string(1000, 'a') + "')",
                                   {{"I", id}}));
        db.Disconnect();
    }
    StartInPortuguese();
    TLoginWindow other(Root);
    ASSERT_GT(other.Pid(), 0);
    ASSERT_EQ(other.Line(), "shown");
    ASSERT_EQ(other.Do("room"), "ok");
    ASSERT_TRUE(small.LeaveFree(64 * 1024));
    const std::string said = other.Do("empty");
    EXPECT_THAT(said, ::testing::HasSubstr("Ocorreu um erro ao esvaziar o banco de dados de "
                                           "produção: "));
    EXPECT_THAT(said, ::testing::HasSubstr("espaço"));
    ExpectWhollyPortuguese(said);
}
#endif

}  // namespace

}  // namespace apptest
