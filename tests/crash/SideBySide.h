// Database jobs run side by side in processes of their own on one installation.
#pragma once

#include <sys/types.h>

#include <string>

namespace crashtest {

// The account a child runs as: this one, or another with its group.
struct TAccount {
    uid_t Uid = 0;
    gid_t Gid = 0;
    bool Other = false;
};

// The second account of the installation ("e3jobs2", a member of a group of its own), made when
// missing; empty reason when it is there (it needs root).
std::string OtherAccount(TAccount& account);

// Names the installation of the stand-in database server for its next starts: in this
// process's environment and, in a sandbox, in the sandbox's own note (the jobs start it with a
// clean environment).
void NameStandInInstallation(const std::string& installation);

// Runs one job `rounds` times on the installation in `installation`: "compaction" of the
// database, "backup" of it into the installation's backups folder (as the log window names
// backups; "removable_backup" where that folder is not on a fixed drive), "restore" of the backup
// "backups/r.prod.zip" over it, or "emptying" of it. The suite's servers are the installation's
// stand-in plug-in server "srv/Alpha" when there is one. A round refused because another job
// writes the database is run again (a bounded number of times); the end of each round is noted in
// "<installation>/results". It first tells the parent it is ready through readyFd and waits for
// the parent's go on goFd. Answers 0 when every round succeeded, else 1 (with what failed on
// stderr). The kind "hold" only holds a job's scope (with its servers stopped) from the go until
// a second go, and says 'h' on readyFd once it holds it.
int RunJobChild(const std::string& kind, const std::string& installation,
                const std::string& database, int rounds, int readyFd, int goFd);

// One instance of the tool on `database` of the installation, doing what the parent writes on
// commandFd line by line ("connect", "write <id>", "count <query>", "import <reference>",
// "backup <name>", "restore <file>", "hold", "release", "disconnect", "quit") and answering each
// on replyFd with "ok[ <what>]" or "err <why>". Its engine: "installation" (the installation's
// lock folder, as the program), "folder:<folder>" (the tool's engine over another lock folder),
// "default:<empty folder>" (an engine in its default mode).
int RunPeerChild(const std::string& installation, const std::string& database,
                 const std::string& engine, int commandFd, int replyFd);

// A start of the program that makes its engine's settings, says on stdout the configuration
// folder it made (FIREBIRD; an empty line for none), and ends as the program ends (its sweep
// of ended starts' folders done, its own folder removed).
int RunSettingsChild();

// Runs the test of the name (this program with --gtest_filter=<test>) in a sandbox of its own:
// its own process numbers, network and mounts, in which the installed database server's guardian
// is the stand-in database server and the /proc of the sandbox shows only its processes (the
// machine's own server is neither seen nor stopped). The test finds E3_CRASH_SANDBOX=1 in its
// environment. Answers the test's exit code, or kSandboxUnavailable (with why on stderr) when
// no such sandbox can be made here.
int RunSandbox(const std::string& test);
constexpr int kSandboxUnavailable = 77;

}  // namespace crashtest
