// The machine's database server (the Debian Firebird package's) for the tests that need the real
// one. They stop and start it, which every other program using it would notice: they use it only
// where asked for (CI set, or E3_SERVER_TESTS=1), and one run at a time on a machine (each holds
// a lock on one file while it uses the server). Where none listens, it is started as the
// packaging's service unit starts it (its guardian, as the firebird account; needs root) and
// stopped again when the holder of this object is done.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "Processes.h"
#include "d3Firebird.h"

namespace testsupport {

inline constexpr const char* kDatabaseServerGuardian = "/usr/sbin/fbguard";

// Whether the database server answers on its port.
inline bool DatabaseServerListens() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(3050);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}

// Waits up to `seconds` until the server listens (or no longer listens).
inline bool WaitForDatabaseServer(bool listening, int seconds) {
    for (int i = 0; i < seconds * 20; ++i) {
        if (DatabaseServerListens() == listening) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

// The processes of the server's guardian.
inline std::vector<std::uint32_t> DatabaseServerGuardians() {
    std::vector<std::uint32_t> pids;
    for (const platform::ProcessInfo& p : platform::Processes().List())
        if (p.name == "fbguard") pids.push_back(p.pid);
    return pids;
}

class TMachineDatabaseServer {
public:
    TMachineDatabaseServer() {
        if (!std::getenv("CI") && !std::getenv("E3_SERVER_TESTS")) {
            FWhy = "it stops the machine's database server: set E3_SERVER_TESTS=1 (CI does)";
            return;
        }
        FLock = ::open("/tmp/e3admin-fbserver-tests.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (FLock >= 0) ::flock(FLock, LOCK_EX);
        const passwd* fb = ::getpwnam("firebird");
        std::ifstream secret("/etc/firebird/3.0/SYSDBA.password");
        const std::string text((std::istreambuf_iterator<char>(secret)),
                               std::istreambuf_iterator<char>());
        std::smatch m;
        if (!fb || !std::regex_search(text, m, std::regex("ISC_PASSWORD=\"?([^\"\\n]*)"))) {
            FWhy = "the Debian Firebird server package is not installed";
            return;
        }
        FAdminPassword = m[1].str();
        FUid = fb->pw_uid;
        FGid = fb->pw_gid;
        if (DatabaseServerListens()) return;
        if (::geteuid() != 0) {
            FWhy = "no Firebird server runs and starting one needs root";
            return;
        }
        std::filesystem::create_directories("/run/firebird3.0");
        ::chown("/run/firebird3.0", FUid, FGid);
        std::vector<std::string> argv = {"/usr/sbin/runuser", "-u", "firebird", "--",
                                         kDatabaseServerGuardian, "-daemon", "-forever"};
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        // With the environment the service unit gives it: the engine's variables of this process
        // (its own configuration root and lock folder) would make another server of it.
        char path[] = "PATH=/usr/sbin:/usr/bin:/sbin:/bin";
        char* clean[] = {path, nullptr};
        pid_t pid = 0;
        if (::posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), clean) == 0)
            ::waitpid(pid, nullptr, 0);
        if (!WaitForDatabaseServer(true, 15)) {
            FWhy = "the Firebird server did not start";
            return;
        }
        FStarted = true;
    }
    ~TMachineDatabaseServer() {
        if (FStarted) {
            for (std::uint32_t pid : DatabaseServerGuardians())
                ::kill(static_cast<pid_t>(pid), SIGTERM);
            WaitForDatabaseServer(false, 15);
        }
        if (FLock >= 0) ::close(FLock);
    }
    TMachineDatabaseServer(const TMachineDatabaseServer&) = delete;
    TMachineDatabaseServer& operator=(const TMachineDatabaseServer&) = delete;

    // Why the server cannot be had here; empty when it can.
    const std::string& Why() const { return FWhy; }
    // The account the server runs as.
    uid_t Uid() const { return FUid; }
    gid_t Gid() const { return FGid; }

    // Makes the account `user` with `password` on the server, with the right to create databases
    // (a restore makes one; a fresh server's security database gives it none), through a scratch
    // database in `folder`, which the server's account may write. Empty when done, else why not.
    std::string MakeAccount(const std::string& folder, const std::string& user,
                            const std::string& password) const {
        try {
            const std::string scratch = "localhost:" + folder + "/account.fdb";
            d3::FbAttachment::Create(scratch, "SYSDBA", FAdminPassword);
            d3::FbAttachment db;
            db.Attach(scratch, "SYSDBA", FAdminPassword);
            d3::FbTransaction tr(db, d3::FbTransaction::Kind::ReadCommittedWrite, "Account");
            tr.Start();
            d3::ExecuteImmediate(db, tr,
                                 "CREATE OR ALTER USER " + user + " PASSWORD '" + password + "'");
            d3::ExecuteImmediate(db, tr, "GRANT CREATE DATABASE TO USER " + user);
            tr.Commit();
        } catch (const std::exception& e) {
            return std::string("cannot make the account: ") + e.what();
        }
        return {};
    }

private:
    std::string FWhy;
    std::string FAdminPassword;
    uid_t FUid = 0;
    gid_t FGid = 0;
    bool FStarted = false;
    int FLock = -1;
};

}  // namespace testsupport
