#pragma once
// Processes: listing, starting, asking to close. Nothing here ever kills a
// process: "closing" a program sends it SIGTERM, the polite request that a
// program may handle as it likes.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessInfo {
    uint32_t pid = 0;
    uint32_t ppid = 0;
    std::string
        name;  // executable file name (or the kernel's short name when the executable is hidden)
    std::string path;  // full executable path, empty when it cannot be read
};

struct ModuleInfo {
    std::string path;
    uint64_t address = 0;
};

// How many exit statuses of ended children nobody has asked for yet are kept.
inline constexpr std::size_t kKeptExitStatuses = 64;

class IProcesses {
public:
    virtual ~IProcesses() = default;
    // Every running process; throws PlatformError when the table cannot be read.
    virtual std::vector<ProcessInfo> List() = 0;
    // Mapped files of a process with their load addresses; throws PlatformError.
    virtual std::vector<ModuleInfo> Modules(uint32_t pid) = 0;
    // Full executable path, empty when unknown.
    virtual std::string ExecutablePath(uint32_t pid) = 0;
    // True while the process exists and has not ended (zombies count as ended).
    virtual bool IsRunning(uint32_t pid) = 0;
    // Starts a program with the given arguments (no shell); the child gets its
    // own session and /dev/null as standard streams. Returns its pid; throws
    // PlatformError when it cannot be started. Every child is collected in the
    // background the moment it ends, so that none lingers as a zombie whether
    // anybody waits for it or not (a program is not started when nothing could
    // collect it); its exit status is kept for Wait until it is asked for, the
    // child is detached, or kKeptExitStatuses later children have ended.
    virtual uint32_t Start(const std::string& program, const std::vector<std::string>& args) = 0;
    // Starts a program the tool checked, and exactly the file it checked: the program is opened
    // once, never through a symbolic link (a link among its folders is read and followed folder
    // by folder); it must be a plain file of root or of the account it runs as, that nobody else
    // may write, in folders of root or of its owner that nobody else may write (a sticky folder,
    // where nobody renames another's names, aside). A script's interpreter (its "#!" line, a
    // full path) is checked the same way (links in its path followed and their folders
    // checked), and may be no script itself; a program this process cannot read is refused
    // (it cannot tell whether it is a script). The program is started under its checked path
    // only while that name is still the file checked, with the arguments (no shell) and a clean
    // environment: the system's default PATH, this process's locale, the account's HOME, USER,
    // LOGNAME and SHELL (as this process's account also its window registry folder,
    // E3_WINDOW_DIR), nothing else of this process's. The started process is named as the
    // program (its path as its first argument, its file name as its process name) and holds no
    // descriptor of this process's but /dev/null as its standard streams. `user` empty: as this
    // process's account; another account (only with raised rights) through runuser, which then
    // is the process answered. Otherwise as Start. Throws PlatformError saying why a program is
    // refused or could not be started.
    virtual uint32_t StartChecked(const std::string& program, const std::vector<std::string>& args,
                                  const std::string& user = {}) = 0;
    // Waits until a process started by Start has ended. Answers its exit code,
    // or -1 when it was not started here, was detached, was ended by a signal or
    // its status is no longer kept.
    virtual int Wait(uint32_t pid) = 0;
    // Lets a process started by Start run on its own: nobody will ask for its
    // exit status.
    virtual void Detach(uint32_t pid) = 0;
    // Asks a process to end (SIGTERM). False when there is no such process or
    // it may not be signalled.
    virtual bool RequestClose(uint32_t pid) = 0;
    // Processes that own a top-level window with exactly this caption.
    virtual std::vector<uint32_t> FindWindowOwners(const std::string& caption) = 0;
    // Whether process `pid` runs the program at `program` (a full path): its executable is that
    // very file, under the file's real path and with its identity (device and inode); `account`
    // (when given) gets the name of the account it runs as. A process whose executable this
    // process may not look at (another account's) is asked of root's part where there is one
    // (see Privileged.h), and is no such process otherwise: a process is never taken for a
    // program by its name.
    virtual bool RunsProgram(uint32_t pid, const std::string& program, std::string* account) = 0;
};

// The name of the user a process runs as (from /proc); empty when unknown.
std::string ProcessUserName(uint32_t pid);

// Whether process `pid` runs the program at `program` (a full path): its executable is that
// very file (the file's real path and identity); `account` (when given) gets the name of the
// account it runs as. See IProcesses::RunsProgram.
bool RunsProgram(uint32_t pid, const std::string& program, std::string* account = nullptr);

// A user's account as the system's user database knows it: its name and its own group.
struct AccountInfo {
    std::string name;
    gid_t group = 0;
};
// None where the system knows no account of that user id.
std::optional<AccountInfo> LookUpAccount(uid_t uid);

// How programs are named on this system. The suite's files and records name programs as a
// system whose file names ignore case wrote them, so two executable paths, or two executable
// file names, name the same program when they agree without regard to ASCII case.
bool SameExecutable(const std::string& a, const std::string& b);

// The kernel keeps the first 15 bytes of a program's name as the name of its process; that is
// the name listed for a process whose executable cannot be read. Whether such a listed name is
// that of the executable file name `exeName`: the first 15 bytes of both agree, without regard
// to ASCII case.
inline constexpr std::size_t kProcessNameLength = 15;
bool SameProcessName(const std::string& listed, const std::string& exeName);

// Why what this process reads or starts, as `st` describes it, may not be trusted: it belongs
// to neither root nor `owner` ("it belongs to user <name>"), or another account may write it
// ("others may write it"; a sticky folder, in which others may only add names of their own,
// passes where `stickyFolder` allows it). Empty when it is trusted.
std::string UntrustedWriter(const struct stat& st, uid_t owner, bool stickyFolder = false);
// Whether the group `gid` holds an account other than root and `account` (a member, or an
// account whose own group it is); a group the system does not know counts as holding one.
bool GroupHoldsAnotherAccount(gid_t gid, uid_t account);
// The owner of the program at `path` as a checked start (IProcesses::StartChecked) finds it, for
// a start as that owner; none, with `why`, where such a start refuses it.
std::optional<uid_t> CheckedProgramOwner(const std::string& path, std::string& why);

// Whether a program this process starts for `user` runs under that user's name: only a
// process with raised rights (System().IsElevated(): root, or the part of root's run whose
// privileged part starts servers for it, see Privileged.h) can start one so, and only a named user
// other than root is switched to; any other program runs as this process's user.
bool StartsAsUser(const std::string& user);
// Starts a program under the name of `user` (a checked start through runuser, an argv, no
// shell) and waits until its starter has ended, which a daemon leaves at once. Throws
// PlatformError when it is refused or cannot be started.
void StartAsUser(const std::string& user, const std::string& program,
                 const std::vector<std::string>& args);

IProcesses& Processes();
// Replaces the process-wide implementation (tests); returns the previous one.
std::shared_ptr<IProcesses> SetProcesses(std::shared_ptr<IProcesses> impl);
std::shared_ptr<IProcesses> MakePosixProcesses();

// Top-level window captions. A program that shows a main window announces its
// caption here so that others can ask it to close by caption. The registry is
// a folder of one file per process (name: the pid, content: the caption); the
// folder is taken from E3_WINDOW_DIR, else /tmp/e3admin-windows-<uid>, unless
// set explicitly.
void SetWindowRegistryDir(const std::string& dir);
std::string WindowRegistryDir();
bool RegisterWindowCaption(const std::string& caption);
void UnregisterWindowCaption();

}  // namespace platform
