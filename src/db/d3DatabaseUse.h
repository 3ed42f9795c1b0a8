// Which processes use a database file through their embedded engines, told by byte locks on the
// file itself (open file description locks, far beyond its last page, which the engine never
// takes): every process of the installation marks a file while its engine has it open, and a
// database job that must have the file alone (a restore's swap, an emptying) takes it only when
// no other process marks it, and keeps the others out until it ends. The same locks keep an
// engine of another lock folder away from a file in use: the engines of one file must share one
// lock table, or each would write pages the other caches. The marks name their processes, so
// that a job refused a file names who has it, and a process waiting at its login window gives
// the file up when a job asks.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace d3 {

// One process's mark on a database file: held while it lives (moved, never copied). Marks of
// one process on one file share one descriptor, so that a job of the process may take the file
// alone beside the process's own connections.
class TDatabaseUse {
public:
    TDatabaseUse() = default;
    // Marks `path` (no mark for a file that is not there: the engine says why). Raises EDatabase
    // when another process has the file alone, or uses it through an engine of another lock
    // folder.
    explicit TDatabaseUse(const std::string& path);
    ~TDatabaseUse();
    TDatabaseUse(TDatabaseUse&&) noexcept;
    TDatabaseUse& operator=(TDatabaseUse&&) noexcept;
    TDatabaseUse(const TDatabaseUse&) = delete;
    TDatabaseUse& operator=(const TDatabaseUse&) = delete;

    struct TEntry;

protected:
    std::shared_ptr<TEntry> FEntry;
};

// The file `path` for this process alone while it lives: no other process of the installation
// has it open through its embedded engine, and none may open it meanwhile (their engines are
// refused with a message that says a database job has it and names its process). Raises
// EDatabaseInUse when another process uses it (HoldersOf names them).
class TDatabaseAlone : public TDatabaseUse {
public:
    explicit TDatabaseAlone(const std::string& path);
    ~TDatabaseAlone();
    TDatabaseAlone(TDatabaseAlone&&) noexcept = default;
    TDatabaseAlone& operator=(TDatabaseAlone&&) noexcept = delete;
};

// A process's use of a database that it gives up when another process needs the file alone:
// the connection a login window opens before its user has logged in. While it lives the file is
// marked as used by a process waiting at its login window; when a job of another process asks
// for the file (TLetGoRequest), `letGo` runs on a thread of its own and closes what the process
// has open of the file, and the mark goes. The process opens the file again when it needs it.
class TUseAtLogin : public TDatabaseUse {
public:
    TUseAtLogin(const std::string& path, std::function<void()> letGo);
    ~TUseAtLogin();
    TUseAtLogin(TUseAtLogin&&) = delete;
    // Ends the watch; answers whether the process gave the file up on request meanwhile.
    bool End();

private:
    struct TWatch;
    std::unique_ptr<TWatch> FWatch;
};

// A job's request that the processes waiting at their login windows give the file up, held
// while it lives.
class TLetGoRequest {
public:
    explicit TLetGoRequest(const std::string& path);
    ~TLetGoRequest();
    TLetGoRequest(const TLetGoRequest&) = delete;
    TLetGoRequest& operator=(const TLetGoRequest&) = delete;

private:
    int FFd = -1;
};

// The file's own lock (flock) taken on a descriptor of its own while it lives: every database
// engine takes that lock to open a database, shared (the tool's engines, and every engine of a
// shared mode) or exclusive (an engine in its default mode, which holds a file alone). Taken
// exclusively, no engine opens the file meanwhile, whatever its configuration; taken shared, no
// engine that would hold the file alone opens it, while this process's own engine may read it.
// Held() is false when a descriptor holds the lock already in a way that bars this one (an
// engine has the file open); nothing is taken then.
class TEngineExclusion {
public:
    enum class TMode { Shared, Exclusive };
    explicit TEngineExclusion(const std::string& path, TMode mode = TMode::Exclusive);
    ~TEngineExclusion();
    TEngineExclusion(const TEngineExclusion&) = delete;
    TEngineExclusion& operator=(const TEngineExclusion&) = delete;
    bool Held() const { return FHeld; }
    bool Exclusive() const { return FHeld && FMode == TMode::Exclusive; }
    // From shared to exclusive: answers whether it is held exclusively now. The system lets go
    // of the shared lock before it takes the exclusive one; where another descriptor holds the
    // file's lock then, nothing is held any more (Held() is false).
    bool MakeExclusive();
    // The held file's status as it is now, whatever its name has become (false where no file
    // was there to hold).
    bool FileInfo(struct stat& info) const;

private:
    int FFd = -1;
    bool FHeld = false;
    TMode FMode = TMode::Exclusive;
};

// Another process that has the database file marked (this process left out).
struct TDatabaseHolder {
    long Pid = 0;
    bool AtLogin = false;  // it only waits at its login window
};
std::vector<TDatabaseHolder> HoldersOf(const std::string& path);

// Who a holder is, in words an administrator knows: "another instance of the tool (process N,
// account A[, waiting at its login window])", "this instance of the tool (process N, account
// A)", or "the program P (process N, account A)"; a stopped process adds ", which does not
// answer" to its details, one that has ended but is not yet collected by its parent ", which
// has ended (its parent has not yet collected it)". Empty for a process that is gone.
std::string DescribeHolder(const TDatabaseHolder& holder);
// Whether the process runs the program this process runs (an instance of the tool); where its
// program file cannot be looked at, as its name says.
bool RunsThisProgram(long pid);
// The holders described and joined by "; " (those gone left out); empty for none.
std::string DescribeHolders(const std::vector<TDatabaseHolder>& holders);

// The processes that the kernel shows holding the file, whatever program they run: its table of
// locks (/proc/locks), the open descriptors (/proc/<pid>/fd) and the shared mappings of the file
// (/proc/<pid>/maps), as far as this account may look at them; this process and the tool's marks
// left out (the marks name the tool's instances). The looks are taken again while a process
// comes or goes between them, so that a holder seen in one look and not in the other is looked
// at once more; a lock whose holder cannot be found counts as unnamed only where a process of
// another account that this account may not look at could hold it.
struct TFileHolders {
    std::vector<long> Pids;  // ascending
    bool Unnamed = false;    // a lock of a process this account may not look at
    bool Empty() const { return Pids.empty() && !Unnamed; }
};
TFileHolders FileHoldersOf(const std::string& path);
// The holders described (DescribeHolder), with "a process that this account may not look at"
// for an unnamed one; empty for none.
std::string DescribeFileHolders(const TFileHolders& holders);
// Whether the process is stopped (by a signal or a debugger): it holds what it holds and answers
// nobody until it is let go on.
bool ProcessStopped(long pid);
// Whether the process answers nobody: stopped, or ended without its parent having collected it
// yet. The engine counts an ended process among the living until it is collected (it asks the
// system whether the process is there), so what it held in the lock table stays held as long.
bool ProcessNotAnswering(long pid);
// Whether the process has ended and waits for its parent to collect it.
bool ProcessEndedUncollected(long pid);

// The processes holding the file (its marks and the kernel's word) that do not answer, and of
// `seenBefore` (holders found earlier) those that do not answer now: an ended one holds no mark
// nor descriptor any more, but its locks in the engine's table until it is collected. Whoever
// needs what they hold of it waits as long as they do not answer. This process left out.
std::vector<TDatabaseHolder> StoppedHoldersOf(const std::string& path,
                                              const std::vector<TDatabaseHolder>& seenBefore = {});

// Marks by process number: a process holds the byte `base` + its process number of a file, so
// that whoever finds the file's lock taken can name the processes. The span of such a range.
inline constexpr off_t kProcessSpan = off_t{1} << 23;  // above the system's largest pid_max
// The byte of process `pid` in the range at `base`.
off_t ProcessByte(off_t base, long pid);
// The processes whose bytes in the range at `base` a descriptor other than `fd` holds locked
// (this process's too, where another descriptor of its own holds one), in ascending order.
std::vector<long> ProcessesMarkedAt(int fd, off_t base);

}  // namespace d3
