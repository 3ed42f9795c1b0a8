// A program that holds a database beside the tool, in a child process: the engine's own
// command-line tool (isql-fb, an engine in its default mode, which holds the file alone) or
// another program of the engine's, started over the engine lock folder the test chooses and fed
// on its input. Suites that include it link the database layer (e3admin::db).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "d3Database.h"
#include "d3DatabaseUse.h"

namespace testsupport {

// The texts as an argument or environment list of execve: pointers into `texts` (which outlive
// it), ended by a null pointer.
inline std::vector<char*> ExecList(std::vector<std::string>& texts) {
    std::vector<char*> list;
    for (std::string& t : texts) list.push_back(t.data());
    list.push_back(nullptr);
    return list;
}

inline constexpr const char* kIsqlProgram = "/usr/bin/isql-fb";

// Why isql-fb cannot be run here; empty when it can.
inline std::string WhyNoIsql() {
    if (::access(kIsqlProgram, X_OK) == 0) return {};
    return std::string(kIsqlProgram) + " is not installed (firebird3.0-utils)";
}

// isql-fb's command line attached to `database` as the suite's account, quiet, after `options`.
inline std::vector<std::string> IsqlArgs(const std::string& database,
                                         const std::vector<std::string>& options = {}) {
    const d3::DatabaseSettings& account = d3::DatabaseSettings::Get();
    std::vector<std::string> args = {kIsqlProgram};
    args.insert(args.end(), options.begin(), options.end());
    args.insert(args.end(),
                {"-q", "-user", account.UserName, "-password", account.Password, database});
    return args;
}

// The program `args` (its path first) over the lock folder `lock`; its input is a pipe the test
// writes, its output goes nowhere. Killed at the end unless it was finished.
class THoldingProgram {
public:
    // `blockedOutput`: its output goes into a pipe that nobody reads, kept small, so that a
    // program that writes much stops there with the file open.
    THoldingProgram(std::vector<std::string> args, const std::string& lock,
                    bool blockedOutput = false) {
        int input[2], output[2] = {-1, -1};
        if (::pipe2(input, O_CLOEXEC) != 0) return;
        if (blockedOutput) {
            if (::pipe2(output, O_CLOEXEC) != 0) {
                ::close(input[0]);
                ::close(input[1]);
                return;
            }
            ::fcntl(output[1], F_SETPIPE_SZ, 4096);
        }
        std::vector<std::string> env = {"FIREBIRD_LOCK=" + lock, "PATH=/usr/bin:/bin"};
        std::vector<char*> argv = ExecList(args), envp = ExecList(env);
        FPid = ::fork();
        if (FPid == 0) {
            ::dup2(input[0], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(blockedOutput ? output[1] : null, 1);
            ::dup2(null, 2);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        if (FPid < 0) FPid = 0;
        ::close(input[0]);
        FInput = input[1];
        if (blockedOutput) {
            ::close(output[1]);
            FOutput = output[0];
        }
    }
    ~THoldingProgram() {
        if (FInput >= 0) ::close(FInput);
        if (FOutput >= 0) ::close(FOutput);
        if (FPid > 0) {
            ::kill(FPid, SIGKILL);
            ::waitpid(FPid, nullptr, 0);
        }
    }
    THoldingProgram(const THoldingProgram&) = delete;
    THoldingProgram& operator=(const THoldingProgram&) = delete;

    pid_t Pid() const { return FPid; }

    // Whether it holds the file: the kernel shows its lock on it (waited for as long as a loaded
    // machine may take to start it); false once it has ended.
    bool Holds(const std::string& file) {
        for (int i = 0; i < 12000 && FPid > 0; ++i) {
            const d3::TFileHolders holders = d3::FileHoldersOf(file);
            if (std::count(holders.Pids.begin(), holders.Pids.end(), FPid) > 0) return true;
            if (::waitpid(FPid, nullptr, WNOHANG) != 0) {
                FPid = 0;
                return false;
            }
            ::usleep(10000);
        }
        return false;
    }

    // Writes `text` to its input; false when it does not listen.
    bool Write(const std::string& text) {
        return FInput >= 0 &&
               ::write(FInput, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }

    // Ends its input and waits for it to end; its exit status (-1 when it did not exit).
    int Finish() {
        if (FInput >= 0) ::close(FInput);
        FInput = -1;
        int status = 0;
        const bool ended = FPid > 0 && ::waitpid(FPid, &status, 0) == FPid;
        FPid = 0;
        return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t FPid = 0;
    int FInput = -1, FOutput = -1;
};

}  // namespace testsupport
