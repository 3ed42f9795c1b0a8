// Which processes use a database file through their embedded engines, told by byte locks on the
// file itself (open file description locks, far beyond its last page, which the engine never
// takes): every process of the installation marks a file while its engine has it open, and a
// database job that must have the file alone (a restore's swap, an emptying) takes it only when
// no other process marks it, and keeps the others out until it ends. The same locks keep an
// engine of another lock folder away from a file in use: the engines of one file must share one
// lock table, or each would write pages the other caches.
#pragma once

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
// refused with a message that says a database job has it). Raises EDatabaseInUse when another
// process uses it (its attachments are named by AttachmentsOfOtherProcesses).
class TDatabaseAlone : public TDatabaseUse {
public:
    explicit TDatabaseAlone(const std::string& path);
    ~TDatabaseAlone();
    TDatabaseAlone(TDatabaseAlone&&) noexcept = default;
    TDatabaseAlone& operator=(TDatabaseAlone&&) noexcept = delete;
};

// The attachments of other processes to the database (the engine's monitoring tables), one
// text each: the process, its program and account, and its database user. Empty when none is
// left (or the engine cannot be asked: `why` then says why).
std::vector<std::string> AttachmentsOfOtherProcesses(const std::string& path,
                                                     const std::string& user,
                                                     const std::string& password,
                                                     std::string* why = nullptr);

}  // namespace d3
